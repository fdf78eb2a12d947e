# The two commands of the README:
#   make run   installs what is missing, builds, and starts the player
#   make test  installs what is missing, builds, runs every test, runs each
#              fuzz target briefly, then runs the non-UI tests again under
#              AddressSanitizer and UBSan
# and around them:
#   make install [PREFIX=/usr/local] [DESTDIR=...]   the programs, theme,
#              codec module, menu entry, icons and D-Bus activation file
#   make uninstall [PREFIX=/usr/local] [DESTDIR=...]   removes what the
#              install listed
#   make test-tsan (not part of make test) runs the non-UI tests under
#              ThreadSanitizer
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 15
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local

.PHONY: all deps build run test test-main test-fuzz test-sanitize test-tsan bench clean install uninstall

all: build

deps:
	@./scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./scripts/run-player $(BUILD)

install: build
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" ./scripts/uninstall "$(PREFIX)"

test: deps
	@$(MAKE) --no-print-directory test-main
	@$(MAKE) --no-print-directory test-fuzz
	@$(MAKE) --no-print-directory test-sanitize

test-main:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVO_UI=OFF -DORVO_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) -LE ui

# Data races and lock-order inversions, on demand: too slow for every run.
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_UI=OFF -DORVO_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
		ctest --output-on-failure -j $(JOBS) -LE ui

# The fuzz targets, built with clang and the sanitizers, each run briefly.
test-fuzz:
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DORVO_UI=OFF -DORVO_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	@./scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The benchmarks against peers run pinned to one processor (the last, unless
# BENCH_CPU says otherwise), so that both sides of a ratio share one core.
BENCH_CPU ?= $(shell echo $$(( $$(nproc) - 1 )))

bench: build
	@cmake --build $(BUILD) --target bench -j $(JOBS)
	@taskset -c $(BENCH_CPU) $(BUILD)/bench/bench_mpeg_decode --media $(BUILD)/bench-media
	@taskset -c $(BENCH_CPU) $(BUILD)/bench/orvo-play-bench
	@taskset -c $(BENCH_CPU) $(BUILD)/bench/orvo-gui-play-bench
	@$(BUILD)/bench/orvo-gap-bench
	@$(BUILD)/bench/orvo-radio-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
