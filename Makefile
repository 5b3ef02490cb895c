# The two commands a developer needs: `make run` and `make test`. See README.md.
.PHONY: run test build stop deps clean backup restore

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

# A dump of the configured database into var/backups/; `make restore FILE=...` loads one back.
backup: deps
	@scripts/backup

restore: deps
	@scripts/restore "$(FILE)"

clean:
	rm -rf build build-asan build-fuzz
