#!/usr/bin/env python3
"""Start-up of a dinoar binary beside another's, turn about, pinned to one core.

    bench/startup_side_by_side.py BASE_DINOAR THIS_DINOAR [ROUNDS] [-- ARGS...]
    bench/startup_side_by_side.py /tmp/base/build/release/app/dinoar build/release/app/dinoar 7

Each round runs `dinoar viewer --frames 1` (or ARGS) once with each binary under
`taskset -c CORE` (CORE from the environment, default 0), without a display, so the run
draws its first frame offscreen and quits, then `dinoar --help` (the cost of starting the
program at all). Prints the median wall time and the median processor time (user + system)
of each, the ratios, and the number of shared libraries each binary loads before `main`
(counted by the dynamic linker, LD_DEBUG=libs). On a loaded machine the processor time is
the steadier figure.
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
runs = {'': extra, 'help ': ['--help']}
wall = {(r, k): [] for r in runs for k in bins}
cpu = {(r, k): [] for r in runs for k in bins}
for _ in range(rounds):
    for run, run_args in runs.items():
        for name, exe in bins.items():
            begin = time.perf_counter()
            p = subprocess.Popen(['taskset', '-c', core, exe] + run_args, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, env=env)
            _, status, usage = os.wait4(p.pid, 0)
            wall[run, name].append(time.perf_counter() - begin)
            cpu[run, name].append(usage.ru_utime + usage.ru_stime)
            if status != 0:
                sys.exit(f'{exe} {" ".join(run_args)}: exit status {status >> 8}')


def libraries(exe):
    out = subprocess.run([exe, '--help'], env=dict(env, LD_DEBUG='libs'), capture_output=True, text=True)
    return sum('calling init:' in line for line in out.stderr.splitlines())


print(f"{'':14} {'base':>10} {'this tree':>10} {'ratio':>7}")
for run in runs:
    for label, figures in (('wall s', wall), ('cpu s', cpu)):
        b, n = (statistics.median(figures[run, k]) for k in bins)
        print(f'{run + label:14} {b:10.3f} {n:10.3f} {b / n:7.2f}')
b, n = (libraries(exe) for exe in bins.values())
print(f"{'libraries':14} {b:10d} {n:10d} {b / n:7.2f}")
