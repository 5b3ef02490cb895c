# The two commands a developer needs: `make run` and `make test`. See README.md.
.PHONY: run test build stop deps clean backup restore cluster cluster-stop test-cluster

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
	@node --test tests/cluster/

clean:
	rm -rf build build-asan build-fuzz
