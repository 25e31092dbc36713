# make run   - install what is missing, build, start the program
# make test  - install what is missing, build, run every test, run each fuzz
#              target a few seconds, then run the tests again built with
#              AddressSanitizer and UBSan (SANITIZE=0 skips that)
# make fuzz  - run each fuzz target for FUZZ_SECONDS
# make bench - install what is missing, build, print the benchmark tables
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
SANITIZE ?= 1
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The fuzz targets need clang 16 or later (tools/install-deps test installs 19).
FUZZ_CC ?= clang-19
FUZZ_CXX ?= clang++-19
FUZZ_SECONDS ?= 600
FUZZ_SMOKE_SECONDS ?= 5

.PHONY: all build run test test-sanitize bench bench-url bench-shell deps-run deps-test deps-bench configure clean \
  fuzz-build fuzz-smoke fuzz

all: build

# Configuring again is quick, and picks up test packages installed since.
configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

deps-run:
	tools/install-deps run

deps-test:
	tools/install-deps test

deps-bench:
	tools/install-deps bench

run: deps-run
	$(MAKE) build
	$(BUILD)/velko-computers

test: deps-test
	$(MAKE) build CMAKE_FLAGS="$(CMAKE_FLAGS) -DVELKO_WERROR=$${CI:+ON}"
	tools/test-session ctest --test-dir $(BUILD) --output-on-failure -j 6
	$(MAKE) fuzz-smoke
	@if [ "$(SANITIZE)" = 1 ]; then $(MAKE) test-sanitize; fi

# GTK and WebKit keep caches for the life of the process, so leaks are not
# reported; every other finding fails the run.
test-sanitize: deps-test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELKO_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 tools/test-session ctest --test-dir $(ASAN_BUILD) --output-on-failure -j 6

# The fuzz targets, in a clang build folder of their own.
fuzz-build: deps-test
	CC=$(FUZZ_CC) CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_BUILD) -DVELKO_FUZZ=ON -DVELKO_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

# Each target a few seconds on its corpus, so that none can rot.
fuzz-smoke: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS) ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j 6

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j 6 \
	  --timeout $$(( $(FUZZ_SECONDS) + 300 ))

bench: bench-url bench-shell

# weburl against Node's `new URL` on the same inputs, and the access check.
bench-url: deps-bench
	$(MAKE) build
	node bench/url_vs_node.mjs $(BUILD)/bench/url_time

# The program against the bare WebKitGTK window, inside a test session.
# BENCH_PAIRS (10), BENCH_IDLE_SECONDS (30) and BENCH_UPDATE_CHUNKS (64) pass through.
bench-shell: deps-test
	$(MAKE) build
	tools/test-session $(BUILD)/bench/shell_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
