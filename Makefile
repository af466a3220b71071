# Thin over CMake: a normal build and a sanitizer build, both tested.
JOBS  ?= $(shell nproc)
BUILD := build
ASAN  := build-asan
DEMO  := $(BUILD)/demo-drive

.PHONY: all build asan test run demo bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

asan:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DVARDOLIN_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)

test: build asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

demo: build
	rm -rf $(DEMO)
	bash demo/make-drive.sh $(DEMO)

run: demo
	$(BUILD)/vardolin --drive $(DEMO)

bench: build
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN)
