# The two commands a developer needs: `make run` and `make test`. See README.md.
.PHONY: run test build stop deps clean backup restore cluster cluster-stop test-cluster bench \
	test-load test-tsan

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build --target solvia

run: build
	@scripts/run

test:
	@scripts/test

# Every benchmark in Release, the pages table into bench/README.md; see bench/README.md.
bench:
	@scripts/bench

# The load test with writes for a full minute (a short run is part of `make test`).
test-load:
	@scripts/test-load

# The server built with ThreadSanitizer under the HTTP tests and 32 clients at once.
test-tsan:
	@scripts/test-tsan

stop:
	@scripts/db stop

# A dump of the configured database into var/backups/; `make restore FILE=...` loads one back.
backup: build
	@scripts/backup

restore: build
	@scripts/restore "$(FILE)"

# Three Galera nodes, two replicas and nginx on this machine; see README.md.
cluster: build
	@scripts/install-deps cluster
	@scripts/cluster start

cluster-stop:
	@scripts/cluster stop

test-cluster: build
	@scripts/install-deps cluster
	@node --test --test-concurrency=1 tests/cluster/

clean:
	rm -rf build build-asan build-fuzz build-tsan
