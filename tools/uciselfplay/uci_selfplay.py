#!/usr/bin/env python3
"""Plays the engine against itself through UCI, as a GUI would, under a fast
clock (default 2 s + 0.05 s per move), and reports any game lost on time.

    tools/uciselfplay/uci_selfplay.py [--engine build/bin/tolvex] [--games 4]
        [--base 2000] [--inc 50] [--plies 160] [--ponder]

Each side is its own engine process. The clock of the side to move runs from
the "go" until its "bestmove" line arrives (pipe and start-up lag included).
A game ends at "bestmove 0000", after --plies half-moves, or on a flag fall.
The last line is "time losses: L of G games"; exit status 1 after a loss on time.
"""
import argparse
import os
import subprocess
import sys
import threading
import queue
import time


class Engine:
    def __init__(self, path):
        self.proc = subprocess.Popen([os.path.abspath(path)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\r\n"))
        self.lines.put(None)

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def until(self, prefix, timeout=30.0):
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError("no '%s' from the engine" % prefix)
            line = self.lines.get(timeout=left)
            if line is None:
                raise EOFError("engine output ended")
            if line.startswith(prefix):
                return line

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except Exception:
            self.proc.kill()


def play_game(args, number):
    engines = [Engine(args.engine), Engine(args.engine)]
    try:
        for e in engines:
            e.send("uci")
            e.until("uciok")
            if args.ponder:
                e.send("setoption name Ponder value true")
            e.send("ucinewgame")
            e.send("isready")
            e.until("readyok")
        clocks = [float(args.base), float(args.base)]   # ms, White then Black
        moves = []
        worst = [float(args.base), float(args.base)]
        for ply in range(args.plies):
            side = ply % 2
            e = engines[side]
            e.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
            start = time.monotonic()
            e.send("go wtime %d btime %d winc %d binc %d" % (clocks[0], clocks[1], args.inc, args.inc))
            line = e.until("bestmove")
            used = (time.monotonic() - start) * 1000.0
            clocks[side] -= used
            if clocks[side] < 0:
                return "game %d: %s lost on time at ply %d (%.0f ms over)" % (
                    number, "White" if side == 0 else "Black", ply, -clocks[side]), True
            worst[side] = min(worst[side], clocks[side])
            clocks[side] += args.inc
            move = line.split()[1]
            if move == "0000":
                return "game %d: no legal move at ply %d" % (number, ply), False
            moves.append(move)
        return "game %d: %d plies, lowest clock White %.0f ms, Black %.0f ms" % (
            number, len(moves), worst[0], worst[1]), False
    finally:
        for e in engines:
            e.close()


def whole(lo, hi):
    """An argument type: a whole number in [lo, hi], else argparse's refusal (exit status 2)."""
    def parse(text):
        try:
            value = int(text, 10)
        except ValueError:
            raise argparse.ArgumentTypeError("'%s' is not a whole number" % text)
        if not lo <= value <= hi:
            raise argparse.ArgumentTypeError("%d is not from %d to %d" % (value, lo, hi))
        return value
    return parse


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog="example: tools/uciselfplay/uci_selfplay.py --engine build/bin/tolvex "
                                       "--games 10 --base 1000 --inc 10")
    p.add_argument("--engine", default="build/bin/tolvex", help="the engine (default build/bin/tolvex)")
    p.add_argument("--games", type=whole(1, 1000000), default=4, help="games to play (default 4)")
    p.add_argument("--base", type=whole(1, 86400000), default=2000, help="ms per side (default 2000)")
    p.add_argument("--inc", type=whole(0, 3600000), default=50, help="ms per move (default 50)")
    p.add_argument("--plies", type=whole(1, 100000), default=160, help="half-moves per game at most (default 160)")
    p.add_argument("--ponder", action="store_true", help="the engines' Ponder option on")
    args = p.parse_args()
    if not (os.path.isfile(args.engine) and os.access(args.engine, os.X_OK)):
        p.error("cannot run the engine %s" % args.engine)
    losses = 0
    for g in range(1, args.games + 1):
        text, lost = play_game(args, g)
        print(text, flush=True)
        losses += lost
    print("time losses: %d of %d games" % (losses, args.games))
    return 1 if losses else 0


if __name__ == "__main__":
    sys.exit(main())
