#!/usr/bin/env python3
"""Start-up of a dinoar binary beside another's, turn about, pinned to one core.

    bench/startup_side_by_side.py BASE_DINOAR THIS_DINOAR [ROUNDS] [-- ARGS...]
    bench/startup_side_by_side.py /tmp/base/build/release/app/dinoar build/release/app/dinoar 7

Each round runs `dinoar viewer --frames 1` (or ARGS) once with each binary under
`taskset -c CORE` (CORE from the environment, default 0), without a display, so the run
draws its first frame offscreen and quits. Prints the median wall time and the median
processor time (user + system) of each, and the ratios. On a loaded machine the processor
time is the steadier figure.
"""
import os
import statistics
import subprocess
import sys
import time

args = sys.argv[1:]
extra = ['viewer', '--frames', '1']
if '--' in args:
    extra = args[args.index('--') + 1:]
    args = args[:args.index('--')]
if len(args) < 2:
    sys.exit(__doc__)
bins = {'base': args[0], 'this tree': args[1]}
rounds = int(args[2]) if len(args) > 2 else 7
env = dict(os.environ)
env.pop('DISPLAY', None)
core = os.environ.get('CORE', '0')
wall = {k: [] for k in bins}
cpu = {k: [] for k in bins}
for _ in range(rounds):
    for name, exe in bins.items():
        begin = time.perf_counter()
        p = subprocess.Popen(['taskset', '-c', core, exe] + extra, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(p.pid, 0)
        wall[name].append(time.perf_counter() - begin)
        cpu[name].append(usage.ru_utime + usage.ru_stime)
        if status != 0:
            sys.exit(f'{exe} {" ".join(extra)}: exit status {status >> 8}')
print(f"{'':10} {'base':>10} {'this tree':>10} {'ratio':>7}")
for label, figures in (('wall s', wall), ('cpu s', cpu)):
    b, n = (statistics.median(v) for v in figures.values())
    print(f'{label:10} {b:10.3f} {n:10.3f} {b / n:7.2f}')
