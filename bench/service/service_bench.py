"""The whole-service benchmark: starts the service as scripts/run.sh does, in a run directory of
its own with free ports, runs each measure beside its reference and prints one table.

    python3 bench/service/service_bench.py --build <release tree> [--seconds S] [--only NAME ...]
                                           [--table FILE]

The measures, in this order: inbound (LLP round trips with the file work), delivery (files from
KOVA MS's incoming directory to an LLP peer), http (static file and dashboard against nginx),
dashboard (against a per-request renderer of the same page, pinned, and at 1,000 + 1,000 entries),
memory (idle LLP and HTTP connections), slow (slow HTTP and LLP peers). The table is Markdown;
--table also writes it to FILE. The exit code is 1 when a check failed.
"""

import argparse
import importlib
import os
import platform
import sys
import time

from bench_context import Bench, e2e_service

MEASURES = ["inbound", "delivery", "http", "dashboard", "memory", "slow"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=float, default=3.0, help="the length of one load turn")
    parser.add_argument("--only", nargs="*", choices=MEASURES, default=MEASURES)
    parser.add_argument("--table")
    options = parser.parse_args()

    e2e_service.BUILD = os.path.abspath(options.build)
    failed = []
    with e2e_service.Service() as service:
        bench = Bench(options.build, options.seconds, service)
        for name in MEASURES:
            if name not in options.only:
                continue
            print("== %s" % name, flush=True)
            started = time.monotonic()
            try:
                importlib.import_module("measure_" + name).run(bench)
            except Exception as error:  # one measure's failure leaves the others to run
                failed.append(name)
                bench.check("%s ran" % name, False, "%s: %s" % (type(error).__name__, error))
                if not service.running():
                    service.start()
            print("   (%.0f s)" % (time.monotonic() - started), flush=True)

    heading = "%s, %d cores, Linux %s, %s" % (
        time.strftime("%Y-%m-%d"), os.cpu_count(), platform.release(), "Release build")
    table = heading + "\n\n" + bench.report()
    print("\n" + table)
    if options.table:
        with open(options.table, "w") as out:
            out.write(table + "\n")
    return 1 if any(not passed for _, passed, _ in bench.checks) else 0


if __name__ == "__main__":
    sys.exit(main())
