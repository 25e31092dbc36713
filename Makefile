# make run  - install what is missing, build, start the program
# make test - install what is missing, build, run every test
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run test deps-run deps-test configure clean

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

run: deps-run
	$(MAKE) build
	$(BUILD)/velko-computers

test: deps-test
	$(MAKE) build CMAKE_FLAGS="$(CMAKE_FLAGS) -DVELKO_WERROR=$${CI:+ON}"
	tools/test-session ctest --test-dir $(BUILD) --output-on-failure -j 6

clean:
	rm -rf $(BUILD)
