# make run  - install what is missing, build, start the program
# make test - install what is missing, build, run every test, then run them
#             again built with AddressSanitizer and UBSan (SANITIZE=0 skips that)
# make bench - install what is missing, build, print the benchmark tables
BUILD ?= build
ASAN_BUILD ?= build-asan
SANITIZE ?= 1
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run test test-sanitize bench bench-url deps-run deps-test deps-bench configure clean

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
	@if [ "$(SANITIZE)" = 1 ]; then $(MAKE) test-sanitize; fi

# GTK and WebKit keep caches for the life of the process, so leaks are not
# reported; every other finding fails the run.
test-sanitize: deps-test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELKO_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 tools/test-session ctest --test-dir $(ASAN_BUILD) --output-on-failure -j 6

bench: bench-url

# weburl against Node's `new URL` on the same inputs, and the access check.
bench-url: deps-bench
	$(MAKE) build
	node bench/url_vs_node.mjs $(BUILD)/bench/url_time

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
