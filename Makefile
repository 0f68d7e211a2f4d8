# Front door: make, make run, make test, make bench, make deb.
BUILD ?= build
JOBS ?= $(shell nproc)
ifeq ($(CI),true)
WERROR ?= ON
endif
WERROR ?= OFF

.PHONY: all configure run test bench deb clean sanitize tsan fuzz compat

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# A fresh machine first gets the packages the build and its tests need
# (scripts/install-deps does nothing when they are there).
$(BUILD)/build.ninja:
	scripts/install-deps
	cmake -S . -B $(BUILD) -G Ninja -DTVREPL_WERROR=$(WERROR)

configure:
	scripts/install-deps
	cmake -S . -B $(BUILD) -G Ninja -DTVREPL_WERROR=$(WERROR)

# In a fresh copy of demo/, so a run's edits never touch the tracked files.
run: all
	rm -rf $(BUILD)/demo-run
	cp -R demo $(BUILD)/demo-run
	cd $(BUILD)/demo-run && $(abspath $(BUILD))/bin/tvrepl

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

bench: all
	bench/run $(BUILD)

# Both programs in real terminal emulators (xterm, VTE, xterm.js, tmux, GNU
# screen, libvterm), each one's screen read back and compared with the page
# the program meant; prints the matrix, fails on any difference.
compat: all compat/node_modules/.package-lock.json
	compat/run $(BUILD)

# The xterm.js engine, exactly as the lock file pins it.
compat/node_modules/.package-lock.json: compat/package-lock.json
	cd compat && npm ci --no-audit --no-fund

# The Debian package, left in $(BUILD)/.
deb: all
	cd $(BUILD) && cpack -G DEB

# The whole suite, programs under test included, with AddressSanitizer and
# UndefinedBehaviorSanitizer. Reports of programs run inside the tests land in
# build-sanitize/sanitizer-reports; any report fails the run.
SANITIZE_BUILD ?= build-sanitize
sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_PROJECT_INCLUDE=$(CURDIR)/cmake/sanitize.cmake
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	rm -f $(SANITIZE_BUILD)/sanitizer-reports/*
	@status=0; ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) --timeout 900 || status=1; \
	for f in $(SANITIZE_BUILD)/sanitizer-reports/*; do [ -e "$$f" ] || continue; \
	  echo "== sanitizer report $$f"; cat "$$f"; status=1; done; exit $$status

# grep.com and the threaded tests with ThreadSanitizer, in a build of their own.
# Reports of grep.com run inside the tests land in build-tsan/tsan-reports; any
# report fails the run. The descriptor calls it cannot follow: tools/grep/descriptors.h.
TSAN_BUILD ?= build-tsan
TSAN_TARGETS = grep_com grep_search_test grep_cli_test grep_file_search_test pc_terminal_tests argv_probe
TSAN_TESTS = ^(Grep[A-Za-z]*|FileSearch|LiveCount|Execution)\.
tsan:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_PROJECT_INCLUDE=$(CURDIR)/cmake/tsan.cmake
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	rm -f $(TSAN_BUILD)/tsan-reports/*
	@status=0; ctest --test-dir $(TSAN_BUILD) -R '$(TSAN_TESTS)' --output-on-failure -j $(JOBS) --timeout 900 || status=1; \
	for f in $(TSAN_BUILD)/tsan-reports/*; do [ -e "$$f" ] || continue; \
	  echo "== ThreadSanitizer report $$f"; cat "$$f"; status=1; done; exit $$status

# libFuzzer targets (clang), FUZZ_SECONDS each; not part of make test.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++
FUZZ_TARGETS ?= key_decoder match_list field_editor grep_search macro_source
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_PROJECT_INCLUDE=$(CURDIR)/cmake/fuzz.cmake
	cmake --build $(FUZZ_BUILD) --target fuzz_all -j $(JOBS)
	tests/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD)
