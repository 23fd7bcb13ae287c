# make run   — install what is missing, build, start Quorvel
# make test  — install what is missing, build, run every test (unit, widget, end-to-end)
# make test-sanitize — the same tests under AddressSanitizer (leak checking on), UBSan
#                      (but the package checks, which run no code of ours),
#                      then the threaded flow tests under ThreadSanitizer
# make fuzz  — each fuzz target over its corpus, then for FUZZ_SECONDS more
# make bench — every benchmark against scrot and maim, ending with one table of goals
# make bench-quick — its core (encoder on all cores and on two, 4K full screen, overlays), under two minutes
# make test-zlib — the codec's tests against zlib's deflate, which the builds above leave out where ISA-L is installed
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
ZLIB_BUILD ?= build-zlib
# nproc counts the processors this run may use (its affinity mask), so a run
# pinned to two cores starts two tests at a time, not four desktop sessions.
JOBS ?= $(shell nproc)
TEST_JOBS ?= $(JOBS)
# Tests to leave out, as a ctest regex (e.g. the Wayland ones, which must never run twice at once on one machine).
TEST_EXCLUDE ?=
CTEST_EXCLUDE = $(if $(TEST_EXCLUDE),-E '$(TEST_EXCLUDE)')
FUZZ_SECONDS ?= 60
# The two processors the bench's two-core runs are pinned to.
TWO_CORES ?= 0,1

.PHONY: run test test-sanitize test-zlib fuzz bench bench-quick build deps deps-test clean

deps:
	@bash scripts/install-deps.sh

deps-test:
	@bash scripts/install-deps.sh --test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then echo "Quorvel needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set."; exit 1; fi
	./$(BUILD)/quorvel

test: deps-test $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS) $(CTEST_EXCLUDE)

test-sanitize: deps-test
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(TEST_JOBS) -LE package $(CTEST_EXCLUDE)
	$(MAKE) test-threads

# The flows whose work runs on real threads, alone in a build of their own
# under ThreadSanitizer: the libraries they use and one small test binary.
.PHONY: test-threads
test-threads: deps-test
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BENCH=OFF \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target thread_tests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  QT_QPA_PLATFORM=offscreen ./$(TSAN_BUILD)/tests/thread_tests

# Only the codec and its tests are built: nothing else deflates.
test-zlib: deps-test
	cmake -S . -B $(ZLIB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_ISAL=OFF -DQUORVEL_BENCH=OFF
	cmake --build $(ZLIB_BUILD) -j $(JOBS) --target codec_tests
	./$(ZLIB_BUILD)/tests/unit/codec/codec_tests

fuzz: deps-test
	bash tests/fuzz/run.sh $(FUZZ_SECONDS)

# The bench tools are configured only where their headers are, so the packages come
# before the configure, which runs again in case an earlier build was made without them.
bench: deps
	@bash scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	TWO_CORES=$(TWO_CORES) bash bench/run.sh ./$(BUILD)

# The encoder on all cores and on two, a 4K full-screen capture and the
# overlays, in under two minutes: for use while developing.
bench-quick: deps
	@bash scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	TWO_CORES=$(TWO_CORES) bash bench/run.sh ./$(BUILD) quick

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(ZLIB_BUILD)

# make install [PREFIX=/usr/local] [DESTDIR=staging root] — the binary, desktop entry, icons, metainfo, man page
# make deb — a Debian package in $(BUILD)/ (its Depends come from dpkg-shlibdeps)
PREFIX ?= /usr/local

.PHONY: install deb

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deb: build
	cpack --config $(BUILD)/CPackConfig.cmake -G DEB -B $(BUILD)
	@ls -1 $(BUILD)/quorvel_*.deb

# make screenshots — the README's pictures, taken from the real program on a private Xvfb
.PHONY: screenshots
screenshots: build
	bash scripts/screenshots.sh ./$(BUILD)/quorvel docs/pictures

# make test-desktops — Quorvel on a headless GNOME Shell and a headless KWin, each
# with its own portals (tests/desktops/); installs what those need first. Not on a
# machine that runs `make test`: those packages break the sway rig's screen cast.
.PHONY: test-desktops
test-desktops: deps $(BUILD)/build.ninja
	@bash scripts/install-deps.sh --desktops
	cmake --build $(BUILD) -j $(JOBS)
	@rc=0; for t in tests/desktops/test_*.sh; do \
	  echo "== $$t"; start=$$(date +%s); \
	  bash "$$t" ./$(BUILD)/quorvel || rc=1; \
	  echo "   $$(( $$(date +%s) - start )) s"; \
	done; exit $$rc
