# Thin over CMake: a normal build and a sanitizer build, both tested. Every target that
# builds first checks the Debian packages it needs (tools/deps.sh).
# cmake --build runs make again below this one; its directory lines say nothing here.
MAKEFLAGS += --no-print-directory
# Nor does a line for every target that was already built.
CONFIGURE := -DCMAKE_TARGET_MESSAGES=OFF
JOBS    ?= $(shell nproc)
BUILD   := build
ASAN    := build-asan
FUZZ    := build-fuzz
TSAN    := build-tsan
FUZZ_SECONDS ?= 60
# Whole-length inputs from the start: a target's input is a description it reads to
# the end, and a short one reaches little. libFuzzer's own -max_len default holds.
FUZZ_FLAGS ?= -timeout=60 -len_control=0
FUZZ_TARGETS := $(patsubst fuzz/%_fuzz.cpp,%,$(wildcard fuzz/*_fuzz.cpp))
DEMO    := $(BUILD)/demo-drive
IMAGE   := $(BUILD)/demo.img
PREFIX  ?= /usr/local
DESTDIR ?=
BINDIR  := $(DESTDIR)$(PREFIX)/bin
MAN1DIR := $(DESTDIR)$(PREFIX)/share/man/man1

.PHONY: all deps build asan tsan test fuzz program run demo run-image demo-image bench install uninstall clean dos run-dos

all: build

deps:
	@bash tools/deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CONFIGURE) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN) $(CONFIGURE) -DCMAKE_BUILD_TYPE=Debug -DVARDOLIN_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)

# Both builds' tests, each listing only what failed, skipped or did not run; then one
# summary line per build (tools/test-build.sh). Fails when either failed.
test: build asan
	@status=0; \
	bash tools/test-build.sh $(BUILD) $(JOBS) || status=1; \
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
		bash tools/test-build.sh $(ASAN) $(JOBS) || status=1; \
	echo; cat $(BUILD)/Testing/summary $(ASAN)/Testing/summary; exit $$status

# The drive's suites under ThreadSanitizer: the threads that read ahead and split work
# (pc/drive/threads, pc/drive/tree/ahead*). Slower than the tests, so not part of them.
TSAN_SUITES := test_pc_drive test_pc_drive_attrs test_pc_drive_changes test_pc_drive_kept test_pc_drive_news \
	test_pc_drive_image test_pc_drive_names test_pc_drive_safety test_pc_drive_cpus test_pc_drive_zone test_pc_drive_zone_table test_pc_drive_fork test_pc_drive_pages \
	test_pc_dos_find test_scan_order
tsan: deps
	cmake -S . -B $(TSAN) $(CONFIGURE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDOLIN_TSAN=ON >/dev/null
	cmake --build $(TSAN) -j $(JOBS) --target $(TSAN_SUITES)
	@set -e; for t in $(TSAN_SUITES); do echo "tsan: $$t"; \
		TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(TSAN)/tests/$$t --gtest_brief=1; done

# Builds every fuzz target with clang and runs each for FUZZ_SECONDS (0: build only),
# seeded from fuzz/corpus/NAME; what it finds goes to $(FUZZ)/corpus/NAME, crashes and
# hangs to $(FUZZ)/crashes/NAME (see fuzz/README.md).
fuzz:
	@bash tools/deps.sh fuzz
	cmake -S . -B $(FUZZ) $(CONFIGURE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DVARDOLIN_SANITIZE=ON -DVARDOLIN_FUZZ=ON >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target fuzzers
	@set -e; if [ "$(FUZZ_SECONDS)" != 0 ]; then for t in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ)/corpus/$$t $(FUZZ)/crashes/$$t; \
		echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
		$(FUZZ)/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) $(FUZZ_FLAGS) \
			-artifact_prefix=$(FUZZ)/crashes/$$t/ $(FUZZ)/corpus/$$t fuzz/corpus/$$t; \
	done; fi

# What a run needs, the program and the demo's attribute tool, without the tests.
program: deps
	cmake -S . -B $(BUILD) $(CONFIGURE) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target vardolin setdosattr

demo: program
	rm -rf $(DEMO)
	bash demo/make-drive.sh $(DEMO) $(BUILD)/setdosattr

run: demo
	$(BUILD)/vardolin --drive $(DEMO)

# The demo drive as a FAT12 floppy image.
demo-image: program
	bash demo/make-image.sh $(IMAGE) $(BUILD)/setdosattr >/dev/null

run-image: demo-image
	$(BUILD)/vardolin --drive $(IMAGE)

# The program built for DOS: $(BUILD)/dos/VARDOLIN.EXE (dosrt/CMakeLists.txt), and the
# floppy image a DOS user receives it on, $(BUILD)/dos/VARDOLIN.IMG (tools/dos/).
dos: deps
	cmake -S . -B $(BUILD) $(CONFIGURE) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target dos dos_package

# The DOS build on the demo floppy in DOSBox, in a window; without a display, how to.
run-dos: dos demo-image
	bash tools/dos/run-dos.sh $(BUILD)/dos/VARDOLIN.EXE $(IMAGE)

bench: build
	bash bench/run.sh $(BUILD)

install: program
	install -d $(BINDIR) $(MAN1DIR)
	install -m 755 $(BUILD)/vardolin $(BINDIR)/vardolin
	install -m 644 vardolin.1 $(MAN1DIR)/vardolin.1

uninstall:
	rm -f $(BINDIR)/vardolin $(MAN1DIR)/vardolin.1

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ) $(TSAN)
