# Quillmap: `make run` builds and starts the application, `make test` builds
# and runs every test. Both install what is missing first.

BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
NODE_BIN := $(CURDIR)/.tools/node/bin
export PATH := $(NODE_BIN):$(PATH)

.PHONY: all bootstrap build run test test-native test-web test-e2e grammar bench clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build $(BUILD)

run: build
	@scripts/run-app $(BUILD)/quillmap $(ARGS)

test: build
	@$(MAKE) --no-print-directory test-native test-web test-e2e

test-native:
	@ctest --test-dir $(BUILD) --output-on-failure -j$$(nproc)

test-web:
	@cd web && npm run --silent check && npx vitest run

test-e2e:
	@QUILLMAP_BINARY=$(CURDIR)/$(BUILD)/quillmap node --test --test-concurrency=2 'tests/e2e/*.test.mjs'

grammar:
	@scripts/build-grammar

bench: build
	@scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD) web/build web/.svelte-kit
