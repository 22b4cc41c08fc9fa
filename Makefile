# Top-level entry points. `make test` and `make run` do all the set-up themselves.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
CMAKE_FLAGS ?=
# A compiler cache, where one is installed, makes rebuilds in several work trees cheap.
CCACHE := $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)
endif

ASAN_BUILD_DIR ?= build-asan
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build test test-asan fuzz run clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The descriptor code reads untrusted bytes: its tests (descriptors, enumeration
# and re-enumeration of bench devices) also run under AddressSanitizer, and so
# do the USB4 test library's (it parses the DROM a router hands over; it links
# libhostchecks, whose sanitizer options it takes over).
ASAN_TESTS := buskit_tests hostprobe_tests hostchecks_tests fabrictests_tests
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DBENCH_ASAN_BUSKIT=ON -DBENCH_ASAN_HOSTPROBE=ON -DBENCH_ASAN_HOSTCHECKS=ON > /dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) --target $(ASAN_TESTS)
	@for t in $(ASAN_TESTS); do \
	  QT_QPA_PLATFORM=offscreen $(ASAN_BUILD_DIR)/bin/$$t --gtest_brief=1 > $(ASAN_BUILD_DIR)/$$t.log 2>&1 || \
	    { tail -60 $(ASAN_BUILD_DIR)/$$t.log; echo "$$t failed under AddressSanitizer"; exit 1; }; \
	  echo "$$t passed under AddressSanitizer"; \
	done

test: build test-asan
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS each (CI: a few seconds), built with clang and libFuzzer.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBENCH_FUZZ=ON $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target bench_fuzz_all
	@bash scripts/run-fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# Runs benchcmd on the demo suite (see README); registers the applications first when needed.
run: build
	@bash ZelEngine/benchcmd/run-demo.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
