# Developer entry points. `make run` and `make test` install what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-release
FUZZ_BUILD ?= build-fuzz
DEB_BUILD  ?= build-deb
FUZZ_TIME  ?= 60
FUZZ_TARGETS = wire gamelines host settings cards
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_FLAGS = --output-on-failure --timeout 300 -j $(JOBS)

.PHONY: all deps build run test test-plain test-asan test-tsan bench deb fuzz clean

all: build

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/karune ]; then $(BUILD)/karune; \
	else echo "The desktop program is not built yet; $(BUILD)/karune-bot is the headless player."; fi

test: deps test-plain test-asan test-tsan

test-plain:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARUNE_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) $(CTEST_FLAGS)

# Not the network-namespace tests: separate karune-bot processes on timers
# and delays, which a sanitizer only slows.
test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKARUNE_WERROR=ON -DKARUNE_SANITIZE=address
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) $(CTEST_FLAGS) -LE netns

# Only the tests that run threads; the rest gain nothing from it.
test-tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKARUNE_WERROR=ON -DKARUNE_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(TSAN_BUILD) $(CTEST_FLAGS) -L threads

# Release build of the programs and benchmarks (no tests), then every figure.
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@rm -f $(BENCH_BUILD)/bench.log; \
	for b in $(BENCH_BUILD)/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  { QT_QPA_PLATFORM=offscreen "$$b" 2>&1 || echo "$$b: exit $$?"; } | tee -a $(BENCH_BUILD)/bench.log; \
	done; \
	echo; echo "== every figure, with its goal"; \
	grep -E '\(goal [^)]*\) (ok|MISSED)$$' $(BENCH_BUILD)/bench.log; \
	if grep -qE ': exit [0-9]+$$' $(BENCH_BUILD)/bench.log; then echo "a benchmark failed:"; grep -E ': exit [0-9]+$$' $(BENCH_BUILD)/bench.log; exit 1; fi; \
	echo "$$(grep -cE '\) ok$$' $(BENCH_BUILD)/bench.log) met, $$(grep -cE '\) MISSED$$' $(BENCH_BUILD)/bench.log) missed"

# The Debian package, from a release build of its own: $(DEB_BUILD)/karune_*.deb.
deb: deps
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

# Each fuzz target for FUZZ_TIME seconds, on a fresh copy of its seed corpus
# (the repository's stays as it is); whatever fails lands in $(FUZZ_BUILD)/findings.
FUZZ_FLAGS = -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
fuzz:
	./scripts/install-deps.sh fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DKARUNE_FUZZ=ON -DBUILD_TESTING=OFF "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	@rm -rf $(FUZZ_BUILD)/findings && mkdir -p $(FUZZ_BUILD)/findings; failed=""; \
	for t in $(FUZZ_TARGETS); do \
	  f=$(FUZZ_BUILD)/fuzz/fuzz_$$t; [ -x "$$f" ] || { echo "fuzz_$$t: not built (no Qt)"; continue; }; \
	  rm -rf $(FUZZ_BUILD)/corpus/$$t && mkdir -p $(FUZZ_BUILD)/corpus/$$t && cp fuzz/corpus/$$t/* $(FUZZ_BUILD)/corpus/$$t/; \
	  echo "== fuzz_$$t, $(FUZZ_TIME) s"; \
	  QT_QPA_PLATFORM=offscreen "$$f" -max_total_time=$(FUZZ_TIME) -timeout=20 -max_len=8192 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/findings/$$t- \
	    $(FUZZ_BUILD)/corpus/$$t >$(FUZZ_BUILD)/findings/$$t.log 2>&1 || failed="$$failed $$t"; \
	  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)|SUMMARY|Test unit written' \
	    $(FUZZ_BUILD)/findings/$$t.log; \
	done; \
	if [ -n "$$failed" ]; then echo "findings in:$$failed (see $(FUZZ_BUILD)/findings)"; exit 1; fi; \
	echo "no findings"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(DEB_BUILD) $(FUZZ_BUILD)
