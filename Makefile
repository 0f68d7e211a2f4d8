# Front door: make, make run, make test, make bench, make deb.
BUILD ?= build
JOBS ?= $(shell nproc)
ifeq ($(CI),true)
WERROR ?= ON
endif
WERROR ?= OFF

.PHONY: all configure run test bench deb clean

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DTVREPL_WERROR=$(WERROR)

configure:
	cmake -S . -B $(BUILD) -G Ninja -DTVREPL_WERROR=$(WERROR)

run: all
	cd demo && $(abspath $(BUILD))/bin/tvrepl

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

bench: all
	bench/run $(BUILD)

# The Debian package, left in $(BUILD)/.
deb: all
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
