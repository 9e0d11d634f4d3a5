"""Writes small type-0 standard MIDI files and makes up the music in them.

Nothing here needs a MIDI library: the format is a header chunk, one track
chunk and variable-length delta times.
"""
import struct

import numpy as np

TICKS = 480  # per quarter note
GM_DRUMS = 9  # channel 10


def _vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def write(path, events, bpm=100):
    """events: (tick, bytes) pairs, any order."""
    track = bytearray(b"\x00\xff\x51\x03" + struct.pack(">I", int(60e6 / bpm))[1:])
    now = 0
    for tick, msg in sorted(events, key=lambda e: e[0]):
        track += _vlq(tick - now) + msg
        now = tick
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def note(events, ch, t0, dur, key, vel):
    events.append((t0, bytes([0x90 | ch, key, vel])))
    events.append((t0 + dur, bytes([0x80 | ch, key, 0])))


def program(events, ch, prog, pan=64):
    events.append((0, bytes([0xC0 | ch, prog])))
    events.append((0, bytes([0xB0 | ch, 10, pan])))


SCALE = [0, 2, 3, 5, 7, 8, 10]  # natural minor: works over any of the chords below
CHORDS = [[0, 3, 7], [5, 8, 12], [7, 10, 14], [3, 7, 10], [8, 12, 15]]


def song(rng, bars, programs, drums=True, swing_vel=True):
    """A short arrangement: bass line, chords, a melody and optionally a drum kit.

    programs: GM program numbers for (bass, chords, melody). Velocities span
    the whole range so the rendered levels vary as played music does.
    """
    ev = []
    root = int(rng.integers(40, 52))
    bar = 4 * TICKS
    for ch, prog in enumerate(programs):
        program(ev, ch, prog, pan=int(rng.integers(20, 108)))
    for b in range(bars):
        chord = CHORDS[int(rng.integers(len(CHORDS)))]
        t = b * bar
        dyn = int(rng.integers(40, 127))
        for q in range(4):  # bass on the beats
            note(ev, 0, t + q * TICKS, TICKS - 40, root - 12 + chord[0] + (12 if q == 2 else 0),
                 min(127, dyn + int(rng.integers(-20, 10))))
        for k in chord:  # held chord
            note(ev, 1, t, bar - 60, root + 12 + k, max(20, dyn - 30))
        step = TICKS // int(rng.choice([1, 2, 4]))
        for s in range(0, bar, step):  # melody
            if rng.uniform() < 0.75:
                key = root + 24 + SCALE[int(rng.integers(len(SCALE)))] + 12 * int(rng.integers(0, 2))
                vel = int(np.clip(dyn + rng.integers(-30, 20), 10, 127))
                note(ev, 2, t + s, step - 20, key, vel)
        if drums:
            for e in range(8):
                te = t + e * TICKS // 2
                if e % 4 == 0 or rng.uniform() < 0.15:
                    note(ev, GM_DRUMS, te, 60, 36, int(rng.integers(90, 127)))  # kick
                if e % 4 == 2:
                    note(ev, GM_DRUMS, te, 60, 38, int(rng.integers(70, 120)))  # snare
                note(ev, GM_DRUMS, te, 30, int(rng.choice([42, 42, 46])), int(rng.integers(30, 90)))
    return ev
