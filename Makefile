# Vexlora: `make run` opens the desktop host (or serves the page without a display);
# `make test` builds everything and runs every suite.
SHELL := /bin/bash
ROOT := $(abspath $(dir $(lastword $(MAKEFILE_LIST))))
export NODE_PATH := /usr/share/nodejs
JOBS ?= $(shell nproc)
NATIVE := $(ROOT)/build/native
ASAN := $(ROOT)/build/asan
WASM := $(ROOT)/build/wasm/cmake
WEB := $(ROOT)/apps/web

.PHONY: run test bootstrap native asan sanitize wasm web host bench serve clean fuzz-dwg fuzz

run: bootstrap wasm web native
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ] && [ -x $(NATIVE)/apps/desktop/host/vexlora ]; then \
	  exec $(NATIVE)/apps/desktop/host/vexlora; \
	else \
	  echo "No display: serving the page instead (Ctrl+C stops)"; \
	  exec node $(WEB)/scripts/serve.mjs $(WEB)/dist 8080; \
	fi

# Each build stage is timed; the suite runner prints the times of every stage and suite at the end.
STAGE := $(ROOT)/scripts/timed-stage
test:
	@mkdir -p $(ROOT)/build && rm -f $(ROOT)/build/stage-times.tsv
	@$(STAGE) bootstrap $(MAKE) --no-print-directory bootstrap
	@$(STAGE) wasm $(MAKE) --no-print-directory wasm
	@$(STAGE) web $(MAKE) --no-print-directory web
	@$(STAGE) native $(MAKE) --no-print-directory native
	@$(STAGE) asan $(MAKE) --no-print-directory asan
	@node $(ROOT)/scripts/run-suites.mjs

bootstrap:
	@bash $(ROOT)/scripts/bootstrap

$(NATIVE)/build.ninja:
	cmake -S $(ROOT) -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

native: $(NATIVE)/build.ninja
	cmake --build $(NATIVE) -j$(JOBS)

# The native kernel tests again under AddressSanitizer and UndefinedBehaviorSanitizer; any report
# fails the test that caused it. -O1 is the sanitizers' usual level and compiles a third faster.
# GCC's undefined group leaves out float-cast-overflow: a real too large for the integer it is cast
# to (a coordinate turned into a pixel, a count read as a real) is undefined behaviour all the same.
SANITIZE_FLAGS := -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer
$(ASAN)/build.ninja:
	cmake -S $(ROOT) -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLORA_HOST=OFF \
	  -DVEXLORA_RELWITHDEBINFO_FLAGS="-O1 -g1 -DNDEBUG" \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" -DVEXLORA_FUZZ_REPLAY=ON

asan: $(ASAN)/build.ninja
	cmake --build $(ASAN) -j$(JOBS)

sanitize: asan
	ctest --test-dir $(ASAN) --output-on-failure -j2

$(WASM)/build.ninja:
	emcmake cmake -S $(ROOT) -B $(WASM) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DVEXLORA_TESTS=OFF -DVEXLORA_HOST=OFF

wasm: $(WASM)/build.ninja
	cmake --build $(WASM) -j$(JOBS)

web: wasm
	cd $(WEB) && npm run --silent build

host: web $(NATIVE)/build.ninja
	cmake --build $(NATIVE) -j$(JOBS) --target vexlora_host

bench: bootstrap wasm
	cmake -S $(ROOT) -B $(ROOT)/build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXLORA_BENCH=ON \
	  -DVEXLORA_TESTS=OFF -DVEXLORA_HOST=OFF
	cmake --build $(ROOT)/build/bench -j$(JOBS)
	@if [ -x $(ROOT)/bench/run ]; then $(ROOT)/bench/run $(ROOT)/build/bench; fi

# The DWG reader under libFuzzer with the address and undefined-behaviour sanitizers, seeded with
# its kept cases and the DWG fixtures; crashing inputs land in build/fuzz/crashes (keep them in
# kernel/cad-io-dwg/fuzz/cases once mended).
FUZZ := $(ROOT)/build/fuzz
FUZZ_SECONDS ?= 180
fuzz-dwg: bootstrap
	CC=clang CXX=clang++ cmake -S $(ROOT) -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION" \
	  -DVEXLORA_RELWITHDEBINFO_FLAGS="-O1 -g1 -DNDEBUG" -DVEXLORA_TESTS=OFF -DVEXLORA_HOST=OFF -DVEXLORA_FUZZ=ON
	cmake --build $(FUZZ) -j$(JOBS) --target read_dwg_fuzz
	mkdir -p $(FUZZ)/corpus $(FUZZ)/crashes
	cp -n $(ROOT)/kernel/cad-io-dwg/fuzz/cases/* $(FUZZ)/corpus/
	@for seeds in $(ROOT)/tests/fixtures/dwg $(ROOT)/../shared/fixtures/dwg $(ROOT)/../../shared/fixtures/dwg; do \
	  if [ -d $$seeds ]; then find $$seeds -name '*.dwg' -exec cp -n {} $(FUZZ)/corpus/ \; ; break; fi; done
	$(FUZZ)/kernel/cad-io-dwg/read_dwg_fuzz $(FUZZ)/corpus -max_total_time=$(FUZZ_SECONDS) $(FUZZ_RUN)

# The DXF reader, the load-and-save road (nothing lost, the second save the same text), the LISP
# entry, the clipboard's entity exchange JSON (what paste reads) and runs of commands and numbers
# through the engine (the drawing they leave must save and read back) under libFuzzer, FUZZ_EACH
# seconds each. Each first replays its kept regression cases; the corpora start from the DXF
# fixtures and the LISP, exchange and command-sequence seeds. FUZZ_EACH=0 (what `make test` runs)
# only replays the cases and the seeds once, so a test run never depends on what a random search
# happens to find; inputs a timed run finds land in build/fuzz/crashes: keep them in the
# harness's cases folder once mended (fuzz/pending until then).
# The replay needs no search, so it runs the same harnesses from the sanitizer build behind a plain
# driver instead of building the kernel a second time with clang; it also runs the DWG reader's
# harness over the DWG fixtures (its search is `make fuzz-dwg`).
FUZZ_EACH ?= 60
FUZZ_RUN := -max_len=65536 -rss_limit_mb=2048 -timeout=10 -artifact_prefix=$(FUZZ)/crashes/
FUZZ_CASES := $(ROOT)/kernel/cad-io-dxf/fuzz/cases
define fuzz_seed_dxf
	rm -rf $(1)
	mkdir -p $(1)
	@for seeds in $(ROOT)/tests/fixtures/dxf $(ROOT)/../shared/fixtures/dxf $(ROOT)/../../shared/fixtures/dxf; do \
	  if [ -d $$seeds ]; then find $$seeds -name '*.dxf' -size -512k -exec cp -n {} $(1)/ \; ; break; fi; done
endef
ifeq ($(FUZZ_EACH),0)
fuzz: asan
	$(call fuzz_seed_dxf,$(ASAN)/fuzz-seed-dxf)
	$(ASAN)/kernel/cad-io-dxf/load_dxf_fuzz $(FUZZ_RUN) $(FUZZ_CASES) $(ASAN)/fuzz-seed-dxf
	$(ASAN)/kernel/cad-io-dxf/dxf_round_trip_fuzz $(FUZZ_RUN) $(FUZZ_CASES) $(ASAN)/fuzz-seed-dxf
	$(ASAN)/kernel/cad-lisp/run_lisp_fuzz $(FUZZ_RUN) $(ROOT)/kernel/cad-lisp/fuzz/seeds
	$(ASAN)/kernel/cad-wasm/exchange_json_fuzz $(FUZZ_RUN) $(ROOT)/kernel/cad-wasm/fuzz/seeds
	$(ASAN)/kernel/cad-wasm/command_sequence_fuzz $(FUZZ_RUN) $(ROOT)/kernel/cad-wasm/fuzz/sequences
	$(ASAN)/kernel/cad-io-dwg/read_dwg_fuzz $(FUZZ_RUN) $(ROOT)/kernel/cad-io-dwg/fuzz/cases \
	  $(ROOT)/tests/fixtures/dwg/r2000 $(ROOT)/tests/fixtures/dwg/r2000-kinds \
	  $(ROOT)/tests/fixtures/dwg/other-versions
else
fuzz: bootstrap
	CC=clang CXX=clang++ cmake -S $(ROOT) -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION" \
	  -DVEXLORA_RELWITHDEBINFO_FLAGS="-O1 -g1 -DNDEBUG" -DVEXLORA_TESTS=OFF -DVEXLORA_HOST=OFF -DVEXLORA_FUZZ=ON
	cmake --build $(FUZZ) -j$(JOBS) --target load_dxf_fuzz dxf_round_trip_fuzz run_lisp_fuzz \
	  exchange_json_fuzz command_sequence_fuzz
	mkdir -p $(FUZZ)/corpus-dxf $(FUZZ)/corpus-lisp $(FUZZ)/corpus-exchange $(FUZZ)/corpus-sequence \
	  $(FUZZ)/crashes
	$(call fuzz_seed_dxf,$(FUZZ)/seed-dxf)
	cp -n $(FUZZ)/seed-dxf/* $(FUZZ)/corpus-dxf/
	cp -n $(ROOT)/kernel/cad-lisp/fuzz/seeds/* $(FUZZ)/corpus-lisp/
	cp -n $(ROOT)/kernel/cad-wasm/fuzz/seeds/* $(FUZZ)/corpus-exchange/
	cp -n $(ROOT)/kernel/cad-wasm/fuzz/sequences/* $(FUZZ)/corpus-sequence/
	$(FUZZ)/kernel/cad-io-dxf/load_dxf_fuzz $(FUZZ_RUN) $(FUZZ_CASES)/*
	$(FUZZ)/kernel/cad-io-dxf/dxf_round_trip_fuzz $(FUZZ_RUN) $(FUZZ_CASES)/*
	$(FUZZ)/kernel/cad-io-dxf/load_dxf_fuzz $(FUZZ)/corpus-dxf $(FUZZ_RUN) -max_total_time=$(FUZZ_EACH)
	$(FUZZ)/kernel/cad-io-dxf/dxf_round_trip_fuzz $(FUZZ)/corpus-dxf $(FUZZ_RUN) -max_total_time=$(FUZZ_EACH)
	$(FUZZ)/kernel/cad-lisp/run_lisp_fuzz $(FUZZ)/corpus-lisp $(FUZZ_RUN) -max_total_time=$(FUZZ_EACH)
	$(FUZZ)/kernel/cad-wasm/exchange_json_fuzz $(FUZZ)/corpus-exchange $(FUZZ_RUN) \
	  -max_total_time=$(FUZZ_EACH)
	$(FUZZ)/kernel/cad-wasm/command_sequence_fuzz $(FUZZ)/corpus-sequence $(FUZZ_RUN) \
	  -max_total_time=$(FUZZ_EACH)
endif

serve: web
	node $(WEB)/scripts/serve.mjs $(WEB)/dist 8080

clean:
	rm -rf $(ROOT)/build $(WEB)/dist
