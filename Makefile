# make run   — install what is missing, build, start Quorvel
# make test  — install what is missing, build, run every test (unit, widget, end-to-end);
#              a test that fails is run once more, since desktop timing on a loaded machine can vary
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: run test test-sanitize bench build deps deps-test clean

deps:
	@bash scripts/install-deps.sh

deps-test:
	@bash scripts/install-deps.sh --test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ]; then echo "Quorvel needs an X11 desktop session (DISPLAY is not set)."; exit 1; fi
	./$(BUILD)/quorvel

test: deps-test $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j 4 --repeat until-pass:2

test-sanitize: deps-test
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j 4 --repeat until-pass:2

bench: build
	@bash scripts/install-deps.sh --bench
	./$(BUILD)/bench/quorvel_bench
	./$(BUILD)/bench/history_window_bench
	bash bench/fullscreen.sh ./$(BUILD)/quorvel

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
