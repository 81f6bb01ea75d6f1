"""Compares the renderings that compare-players.sh made: one line per song
and player, then the medians. Envelopes (RMS in 50 ms windows, dBFS) of each
song go to DIR/envelope-NAME.dat, and one point a second to
DIR/loudness-NAME.dat for plotting."""
import os
import sys

import numpy as np

RATE = 48000
WINDOW = RATE // 20  # 50 ms
PLAYERS = ["glassmag", "openmpt", "xmp"]
FULL = 32768.0


def load(path):
    if not os.path.exists(path):
        return None
    data = np.fromfile(path, dtype="<i2").astype(np.float64)
    return data.reshape(-1, 2)


def envelope(x):
    n = len(x) // WINDOW
    if n == 0:
        return np.zeros(0)
    frames = x[: n * WINDOW].reshape(n, WINDOW, 2)
    rms = np.sqrt(np.mean(frames**2, axis=(1, 2))) / FULL
    return 20 * np.log10(np.maximum(rms, 1e-4))  # floor at -80 dBFS


def measure(x):
    mono = x.mean(axis=1)
    loud = np.nonzero(np.abs(mono) > 0.01 * FULL)[0]
    start = loud[0] / RATE if len(loud) else float("nan")
    # DC: the mean over the whole song, in % of full scale
    dc = abs(mono.mean()) / FULL * 100
    clipped = np.count_nonzero(np.abs(x) >= 32767) / x.size * 1e6
    rms = 20 * np.log10(max(np.sqrt(np.mean(x**2)) / FULL, 1e-9))
    # The same without what a sample's offset adds: less a 50 ms running
    # mean (what is heard; our card's line output removes offsets, and the
    # others keep them, which the plain RMS counts as level).
    c = np.cumsum(np.vstack([np.zeros((1, 2)), x]), axis=0)
    ac = x[WINDOW - 1 :] - (c[WINDOW:] - c[:-WINDOW]) / WINDOW if len(x) >= WINDOW else x
    ac_rms = 20 * np.log10(max(np.sqrt(np.mean(ac**2)) / FULL, 1e-9))
    return {"start": start, "length": len(x) / RATE, "rms": rms, "ac": ac_rms, "dc": dc, "clip": clipped}


def correlation(a, b, start_a, start_b):
    """Pearson correlation of two envelopes, each from its own first sound."""
    a = a[int(start_a * 20) :]
    b = b[int(start_b * 20) :]
    n = min(len(a), len(b))
    if n < 20:
        return float("nan")
    a, b = a[:n], b[:n]
    if a.std() == 0 or b.std() == 0:
        return float("nan")
    return float(np.corrcoef(a, b)[0, 1])


def main():
    out = sys.argv[1]
    rows = []
    print("| song | player | start s | length s | RMS dBFS | without offsets dBFS | DC % | clipped ppm | envelope r |")
    print("|---|---|---|---|---|---|---|---|---|")
    for song in sys.argv[2:]:
        name = os.path.basename(song)[: -len(".s3m")]
        data = {p: load(os.path.join(out, f"{name}.{p}.raw")) for p in PLAYERS}
        m = {p: measure(x) for p, x in data.items() if x is not None and len(x) > 0}
        env = {p: envelope(x) for p, x in data.items() if x is not None}
        with open(os.path.join(out, f"envelope-{name}.dat"), "w") as f:
            f.write("# seconds " + " ".join(PLAYERS) + "\n")
            n = max(len(e) for e in env.values())
            for i in range(n):
                values = [f"{env[p][i]:.2f}" if p in env and i < len(env[p]) else "NaN" for p in PLAYERS]
                f.write(f"{i / 20:.2f} " + " ".join(values) + "\n")
        # The same, one point a second (energy averaged), for plotting.
        with open(os.path.join(out, f"loudness-{name}.dat"), "w") as f:
            f.write("# seconds " + " ".join(PLAYERS) + "\n")
            n = max(len(e) for e in env.values()) // 20
            for i in range(n):
                values = []
                for p in PLAYERS:
                    e = env.get(p)
                    if e is None or (i + 1) * 20 > len(e):
                        values.append("NaN")
                        continue
                    energy = np.mean(10 ** (e[i * 20 : (i + 1) * 20] / 10))
                    values.append(f"{10 * np.log10(energy):.2f}")
                f.write(f"{i + 0.5:.1f} " + " ".join(values) + "\n")
        for p in PLAYERS:
            if p not in m:
                print(f"| {name} | {p} | – | – | – | – | – | – | – |")
                continue
            r = float("nan")
            if p != "openmpt" and "openmpt" in m:
                r = correlation(env[p], env["openmpt"], m[p]["start"], m["openmpt"]["start"])
            x = m[p]
            rows.append((p, x, r))
            print(f"| {name} | {p} | {x['start']:.3f} | {x['length']:.1f} | {x['rms']:.1f} | {x['ac']:.1f} | {x['dc']:.2f} "
                  f"| {x['clip']:.0f} | {r:.2f} |")
    print()
    print("| player | median start s | median DC % | median clipped ppm | median envelope r |")
    print("|---|---|---|---|---|")
    for p in PLAYERS:
        xs = [x for q, x, _ in rows if q == p]
        rs = [r for q, _, r in rows if q == p and not np.isnan(r)]
        if not xs:
            continue
        med = lambda k: float(np.nanmedian([x[k] for x in xs]))
        rmed = f"{np.median(rs):.2f}" if rs else "–"
        print(f"| {p} | {med('start'):.3f} | {med('dc'):.2f} | {med('clip'):.0f} | {rmed} |")


main()
