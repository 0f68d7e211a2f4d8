# Front door: make (the programs), make run, make test (everything), make bench, make deb,
# make windows (the Windows programs, cross-built; make windows-zip, make windows-test).
BUILD ?= build
JOBS ?= $(shell nproc)
ifeq ($(CI),true)
WERROR ?= ON
endif
WERROR ?= OFF

.PHONY: all configure run test bench deb clean sanitize tsan fuzz compat windows unicode-tables

# The five programs and their manual pages alone, and only what building
# them needs: the first make or make run on a fresh machine takes seconds.
all: programs

PROGRAMS = tvrepl tvseek grep_com qmac_exe q_exe
.PHONY: programs everything
$(BUILD)/build.ninja:
	scripts/install-deps run
	cmake -S . -B $(BUILD) -G Ninja -DTVREPL_WERROR=$(WERROR) -DTVREPL_TESTS=OFF

programs: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS) tvrepl_manpages

# Everything, tests included: a fresh machine first gets the packages the
# build and its tests need (scripts/install-deps does nothing when they are
# there), and a build folder that make or make run made without the tests
# gets them.
everything:
	scripts/install-deps test
	grep -qx 'TVREPL_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	  cmake -S . -B $(BUILD) -G Ninja -DTVREPL_WERROR=$(WERROR) -DTVREPL_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

configure:
	scripts/install-deps test
	cmake -S . -B $(BUILD) -G Ninja -DTVREPL_WERROR=$(WERROR) -DTVREPL_TESTS=ON

# In a fresh copy of demo/, so a run's edits never touch the tracked files,
# with the demo's path and mode filled in and a hint of what to type.
DEMO_HINT = Demo: type colour Enter, color Enter, Enter, Enter; then Y edits a file, N skips it, \
  A replaces in all the rest, Esc quits.
run: programs
	rm -rf $(BUILD)/demo-run
	cp -R demo $(BUILD)/demo-run
	@echo '$(DEMO_HINT)'
	@if [ -t 0 ]; then printf 'Press Enter to start tvrepl. '; read line; fi
	cd $(BUILD)/demo-run && $(abspath $(BUILD))/bin/tvrepl -d '*.txt'

test: everything
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

bench: everything
	bench/run $(BUILD)

# Both programs in real terminal emulators (xterm, VTE, xterm.js, tmux, GNU
# screen, libvterm), each one's screen read back and compared with the page
# the program meant; prints the matrix, fails on any difference.
compat: everything compat/node_modules/.package-lock.json
	scripts/install-deps compat
	compat/run $(BUILD)

# The xterm.js engine, exactly as the lock file pins it.
compat/node_modules/.package-lock.json: compat/package-lock.json
	scripts/install-deps compat
	cd compat && npm ci --no-audit --no-fund

# The Debian package, left in $(BUILD)/.
deb: programs
	cd $(BUILD) && cpack -G DEB

# The whole suite, programs under test included, with AddressSanitizer and
# UndefinedBehaviorSanitizer. Reports of programs run inside the tests land in
# build-sanitize/sanitizer-reports; any report fails the run.
SANITIZE_BUILD ?= build-sanitize
sanitize:
	scripts/install-deps test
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
TSAN_TARGETS = grep_com grep_search_test grep_cli_test grep_file_search_test posix_tests argv_probe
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
	scripts/install-deps test fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_PROJECT_INCLUDE=$(CURDIR)/cmake/fuzz.cmake
	cmake --build $(FUZZ_BUILD) --target fuzz_all -j $(JOBS)
	tests/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The Windows programs, cross-built with mingw-w64 into build-windows/: the
# five together in build-windows/dist/ (make windows), packed with the README
# into build-windows/tvrepl-<version>-windows-x64.zip (make windows-zip), and
# the cross-built unit suite and the Windows tests run under wine
# (make windows-test).
WINDOWS_BUILD ?= build-windows
WINDOWS_CONFIGURE = cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
  -DTVREPL_WERROR=$(WERROR)
.PHONY: windows-zip windows-test
$(WINDOWS_BUILD)/build.ninja:
	scripts/install-deps windows
	$(WINDOWS_CONFIGURE) -DTVREPL_TESTS=OFF

windows: $(WINDOWS_BUILD)/build.ninja
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target windows_dist

windows-zip: windows
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target windows_zip

windows-test:
	scripts/install-deps windows
	grep -qx 'TVREPL_TESTS:BOOL=ON' $(WINDOWS_BUILD)/CMakeCache.txt 2>/dev/null || \
	  $(WINDOWS_CONFIGURE) -DTVREPL_TESTS=ON
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target all windows_dist
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS) --timeout 600

# text/unicode_tables.inc again from this system's libutf8proc.
unicode-tables: everything
	cmake --build $(BUILD) --target unicode-tables

clean:
	rm -rf $(BUILD)
