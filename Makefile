# The two commands a developer needs: `make run` and `make test`. See README.md.
.PHONY: run test build stop deps clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build --target solvia

run: build
	@scripts/run

test:
	@scripts/test

stop:
	@scripts/db stop

clean:
	rm -rf build build-asan build-fuzz
