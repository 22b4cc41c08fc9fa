# Top-level entry points. `make test` and `make run` do all the set-up themselves; `make ci` is
# what CI runs.
BUILD_DIR ?= build
# TestOnly compiles each target's sources in batches at light optimisation: a first `make run` or
# `make test` costs a fraction of a build of one object per file. For quick incremental rebuilds
# while editing, build one object per file in a folder of its own:
# `make test BUILD_DIR=build-dev BUILD_TYPE=RelWithDebInfo`.
BUILD_TYPE ?= TestOnly
JOBS ?= $(shell nproc)
# Tests run at twice as many at once as there are jobs: a matrix row spends much of its time in its
# tests' scaled waits, and no verdict changes under that load.
TEST_JOBS ?= $(shell echo $$((2 * $(JOBS))))
# The sanitizer stages' test binaries run as shards, two more at once than there are jobs: the ending
# and disk tests wait in real time, and a binary's last long shard ran alone, which left one core of
# two idle for much of those stages' test runs; twice the jobs would ask a large machine for more
# memory than it has for the sanitized processes.
SANITIZER_TEST_JOBS ?= $(shell echo $$(($(JOBS) + 2)))
MAKEFLAGS += --no-print-directory
CMAKE_FLAGS ?=
# A compiler cache, where one is installed, makes rebuilds in several work trees cheap.
CCACHE := $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)
endif
# Precompiled headers of the standard library, one for each kind of target (cmake/BenchLibrary.cmake):
# in clang's sanitizer builds, where they save a seventh of the build, unless the compiler cache
# is in use, whose hits they would take away. Off in gcc's build: through them gcc 12 reports its
# false array-bounds warnings in the standard library's inlined strings. PCH (gcc's build) and
# SANITIZER_PCH (the sanitizer builds) turn them ON or OFF.
PCH ?= OFF
SANITIZER_PCH ?= $(if $(and $(CCACHE),$(if $(CCACHE_DISABLE),,cache in use)),OFF,ON)

# The sanitizer builds are made only to run tests: clang, unoptimised, line tables.
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
SANITIZER_CMAKE = CC=clang CXX=clang++ cmake -S . -DCMAKE_BUILD_TYPE=TestOnly $(CMAKE_FLAGS) -DBENCH_PCH=$(SANITIZER_PCH)
FUZZ_SECONDS ?= 60
CI_FUZZ_SECONDS ?= 5

.PHONY: all deps configure build test asan-configure test-asan test-asan-all fuzz test-tsan ci-extra ci run run-xhci run-demo run-deps clean

all: build

deps:
	@bash scripts/install-deps.sh

# A build folder another account made (root built the tree) cannot be built or tested in by this
# one: that is said before CMake names every file it cannot write. (Root's `make test` in an
# account's tree leaves the tree the account's.)
configure: deps
	@if [ -e "$(BUILD_DIR)" ] && [ ! -w "$(BUILD_DIR)" ]; then \
	  owner=$$(stat -c %U "$(BUILD_DIR)"); \
	  echo "The build folder $(BUILD_DIR) is $$owner's: $$(id -un) cannot build or test in it. Use a build folder of your own (make test BUILD_DIR=build-$$(id -un)), or run as $$owner." >&2; \
	  exit 1; \
	fi
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) -DBENCH_PCH=$(PCH) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# ctest runs with a temporary folder of its own (tests/setup/temporary-folder.sh), removed after a
# run that passed; its last test names whatever a test left there. Run as root in a build folder
# another account owns, what root wrote there is handed to that account after the tests.
test: build
	@cd $(BUILD_DIR) && status=0 && { QT_QPA_PLATFORM=offscreen bash $(CURDIR)/tests/setup/temporary-folder.sh run $(TEST_JOBS) \
	  ctest --output-on-failure -j $(TEST_JOBS) || status=$$?; } && bash $(CURDIR)/scripts/hand-back-build-folder.sh . && exit $$status

# One clang build with AddressSanitizer and UndefinedBehaviorSanitizer holds every test binary
# and the fuzz targets (with libFuzzer's coverage).
asan-configure: deps
	@$(SANITIZER_CMAKE) -B $(ASAN_BUILD_DIR) -DBENCH_FUZZ=ON > /dev/null

# The tests of the libraries that read outside input (OUTSIDE_INPUT in bench_add_tests) once,
# whole, under AddressSanitizer and UndefinedBehaviorSanitizer; only their binaries, the fuzz
# targets and what those need are built. `make test-asan-all` does so for every test binary.
test-asan: asan-configure
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) --target bench_outside_input_tests bench_fuzz_all
	@bash scripts/run-test-binaries.sh $(ASAN_BUILD_DIR) outside-input-tests.txt $(SANITIZER_TEST_JOBS)

test-asan-all: asan-configure
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	@bash scripts/run-test-binaries.sh $(ASAN_BUILD_DIR) test-binaries.txt $(SANITIZER_TEST_JOBS)

# Every fuzz target for FUZZ_SECONDS each (CI: 5), from the same build as test-asan.
fuzz: asan-configure
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) --target bench_fuzz_all
	@bash scripts/run-fuzzers.sh $(ASAN_BUILD_DIR) $(FUZZ_SECONDS) $(JOBS)

# The tests that work with threads of their own (THREADED in bench_add_tests) under
# ThreadSanitizer; only their binaries and what those need are built.
test-tsan: deps
	@$(SANITIZER_CMAKE) -B $(TSAN_BUILD_DIR) -DBENCH_SANITIZE=thread > /dev/null
	@cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target bench_threaded_tests
	@bash scripts/run-test-binaries.sh $(TSAN_BUILD_DIR) threaded-tests.txt $(SANITIZER_TEST_JOBS)

# The sanitizer runs CI adds after `make test`: every test binary under AddressSanitizer and
# UndefinedBehaviorSanitizer, each fuzz target for a few seconds, the threaded tests under
# ThreadSanitizer.
ci-extra:
	@$(MAKE) test-asan
	@$(MAKE) fuzz FUZZ_SECONDS=$(CI_FUZZ_SECONDS)
	@$(MAKE) test-tsan

# What CI runs (.ci/run): `make test`, then the sanitizer runs, every build with settings only for
# testing, then `make run` on the tree `make test` built.
ci:
	@$(MAKE) test
	@$(MAKE) ci-extra
	@$(MAKE) run

# Runs a USB4 chapter suite through benchcmd on a simulated bench to a report: the host interface's
# suite on its conforming bench by default; SUITE (below build/bin), BENCH (a file of the data
# folder's benches, or a path) and VIF choose another (see README). The VIF defaults to the
# sample product's only with the default suite. SETTINGS (space-separated KEY=VALUE) are settings
# of benchcmd for this run only, as a row of the matrix gives them; the recipe takes them from the
# environment, split at spaces only, so that no shell reads their backslashes, quotes or patterns.
# Nor does make read them: it would expand a `$` in a value wherever it hands the variable on (to a
# recipe's environment, to a sub-make's command line), `$HOME` arriving as "OME" and `$(shell ...)`
# run. So the run is given their text unexpanded, and the sub-makes of the build not at all.
SUITE ?= suites/HostInterface.daduvuvi
BENCH ?= hostinterface-v2.json
VIF ?= $(if $(filter command line,$(origin SUITE)),,vifs/usb4-host-interface-sample.xml)
SETTINGS ?=
override SETTINGS := $(value SETTINGS)
export SETTINGS
escaped_space := \ #
held_space := <SETTINGS-SPACE>
MAKEOVERRIDES := $(subst $(held_space),$(escaped_space),$(filter-out SETTINGS=%,$(subst $(escaped_space),$(held_space),$(MAKEOVERRIDES))))
run: run-deps
	@set -f; bash ZelEngine/benchcmd/run-demo.sh $(BUILD_DIR) $(SUITE) $(BENCH) "$(VIF)" $$SETTINGS

# Runs the sample xHCI suite on its simulated bench (BENCH: another of its benches).
run-xhci: run-deps
	@bash ZelEngine/benchcmd/run-demo.sh $(BUILD_DIR) XhciDeviceFramework.daduvuvi $(if $(filter command line,$(origin BENCH)),$(BENCH),xhci-device-framework.json)

# Runs benchcmd on the demo suite; registers the applications first when needed.
run-demo: run-deps
	@bash ZelEngine/benchcmd/run-demo.sh $(BUILD_DIR)

# The build's progress lines go on to an output that is not a terminal only while it is read: a
# closed one (`make run | head -3`) ends them, not the build and its run.
run-deps: configure
	@if [ -t 1 ]; then cmake --build $(BUILD_DIR) -j $(JOBS) --target run_deps; \
	else bash -c 'set -o pipefail; cmake --build "$$0" -j "$$1" --target run_deps | { cat 2> /dev/null; cat > /dev/null; }' \
	  $(BUILD_DIR) $(JOBS); fi

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR)
