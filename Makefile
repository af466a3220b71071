# Thin over CMake: a normal build and a sanitizer build, both tested. Every target that
# builds first checks the Debian packages it needs (tools/deps.sh).
JOBS    ?= $(shell nproc)
BUILD   := build
ASAN    := build-asan
DEMO    := $(BUILD)/demo-drive
IMAGE   := $(BUILD)/demo.img
PREFIX  ?= /usr/local
DESTDIR ?=
BINDIR  := $(DESTDIR)$(PREFIX)/bin
MAN1DIR := $(DESTDIR)$(PREFIX)/share/man/man1

.PHONY: all deps build asan test run demo run-image demo-image bench install uninstall clean

all: build

deps:
	@bash tools/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DVARDOLIN_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)

test: build asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

demo: build
	rm -rf $(DEMO)
	bash demo/make-drive.sh $(DEMO) $(BUILD)/setdosattr

run: demo
	$(BUILD)/vardolin --drive $(DEMO)

# The demo drive as a FAT12 floppy image.
demo-image: build
	bash demo/make-image.sh $(IMAGE) $(BUILD)/setdosattr >/dev/null

run-image: demo-image
	$(BUILD)/vardolin --drive $(IMAGE)

bench: build
	bash bench/run.sh $(BUILD)

install: build
	install -d $(BINDIR) $(MAN1DIR)
	install -m 755 $(BUILD)/vardolin $(BINDIR)/vardolin
	install -m 644 vardolin.1 $(MAN1DIR)/vardolin.1

uninstall:
	rm -f $(BINDIR)/vardolin $(MAN1DIR)/vardolin.1

clean:
	rm -rf $(BUILD) $(ASAN)
