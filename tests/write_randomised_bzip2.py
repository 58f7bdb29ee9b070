#!/usr/bin/env python3
"""Writes tests/fixtures/bzip2-randomised.bz2: one randomised block (a way of
writing blocks that today's tools no longer use) holding RandomisedContent()
of Bzip2Test.cpp. A plain encoder, slow but small: runs of four, the flips
of the randomisation, the sort, move-to-front with zero runs, and one prefix
code. Check the result with any bzip2 decoder before checking it in.

usage: write_randomised_bzip2.py OUTPUT
"""
import heapq
import sys

SIZE = 300000
GAPS_SOURCE = "engine/methods/Bzip2Block.cpp"


def content():
    out = bytearray()
    i = 0
    while len(out) < SIZE:
        out += b"randomised block line %d\n" % i
        i += 1
    return bytes(out[:SIZE])


def random_gaps():
    text = open(GAPS_SOURCE).read()
    table = text[text.index("RandomGaps = {") + 14:]
    table = table[:table.index("}")]
    return [int(v) for v in table.replace(",", " ").split()]


def crc(data):
    c = 0xFFFFFFFF
    for b in data:
        c ^= b << 24
        for _ in range(8):
            c = ((c << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if c & 0x80000000 else (c << 1) & 0xFFFFFFFF
    return c ^ 0xFFFFFFFF


def runs_of_four(data):
    out = bytearray()
    i = 0
    while i < len(data):
        j = i
        while j < len(data) and data[j] == data[i] and j - i < 255:
            j += 1
        run = j - i
        out += bytes([data[i]]) * min(run, 4)
        if run >= 4:
            out.append(run - 4)
        i = j
    return bytes(out)


def randomise(block, gaps):
    out = bytearray(block)
    to_go, index = 0, 0
    for k in range(len(out)):
        if to_go == 0:
            to_go = gaps[index]
            index = (index + 1) % len(gaps)
        to_go -= 1
        if to_go == 1:
            out[k] ^= 1
    return bytes(out)


def sorted_rotations(block):
    n = len(block)
    rank = list(block)
    order = list(range(n))
    k = 1
    while True:
        key = [(rank[i], rank[(i + k) % n]) for i in range(n)]
        order.sort(key=lambda i: key[i])
        new_rank = [0] * n
        for a, b in zip(order, order[1:]):
            new_rank[b] = new_rank[a] + (key[b] != key[a])
        rank = new_rank
        if rank[order[-1]] == n - 1 or k >= n:
            return order
        k *= 2


def symbols_of(last, in_use):
    mtf = list(in_use)
    symbols, run = [], 0

    def flush():
        nonlocal run
        while run > 0:
            if run % 2:
                symbols.append(0)
                run = (run - 1) // 2
            else:
                symbols.append(1)
                run = (run - 2) // 2

    for b in last:
        position = mtf.index(b)
        if position == 0:
            run += 1
            continue
        flush()
        symbols.append(position + 1)
        mtf.insert(0, mtf.pop(position))
    flush()
    symbols.append(len(in_use) + 1)
    return symbols


def code_lengths(symbols, alphabet):
    counts = [0] * alphabet
    for s in symbols:
        counts[s] += 1
    # Scaled down so that no code grows past 20 bits.
    heap = [(c // 64 + 1, [s]) for s, c in enumerate(counts)]
    heapq.heapify(heap)
    lengths = [0] * alphabet
    while len(heap) > 1:
        wa, a = heapq.heappop(heap)
        wb, b = heapq.heappop(heap)
        for s in a + b:
            lengths[s] += 1
        heapq.heappush(heap, (wa + wb, a + b))
    assert max(lengths) <= 20
    return lengths


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits += [(value >> (count - 1 - i)) & 1 for i in range(count)]

    def bytes(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def main():
    data = content()
    block = randomise(runs_of_four(data), random_gaps())
    n = len(block)
    order = sorted_rotations(block)
    last = bytes(block[(i - 1) % n] for i in order)
    in_use = sorted(set(block))
    symbols = symbols_of(last, in_use)
    alphabet = len(in_use) + 2
    lengths = code_lengths(symbols, alphabet)
    codes, code = {}, 0
    for length in range(1, 21):
        for s in range(alphabet):
            if lengths[s] == length:
                codes[s] = (code, length)
                code += 1
        code <<= 1

    out = Bits()
    block_crc = crc(data)
    out.put(0x314159265359, 48)
    out.put(block_crc, 32)
    out.put(1, 1)
    out.put(order.index(0), 24)
    groups = [g for g in range(16) if any(b // 16 == g for b in in_use)]
    out.put(sum(0x8000 >> g for g in groups), 16)
    for g in groups:
        out.put(sum(0x8000 >> (b % 16) for b in in_use if b // 16 == g), 16)
    selectors = (len(symbols) + 49) // 50
    out.put(2, 3)
    out.put(selectors, 15)
    out.put(0, selectors)
    for _ in range(2):
        current = lengths[0]
        out.put(current, 5)
        for s in range(alphabet):
            while current != lengths[s]:
                out.put(0b10 if current < lengths[s] else 0b11, 2)
                current += 1 if current < lengths[s] else -1
            out.put(0, 1)
    for s in symbols:
        out.put(*codes[s])
    out.put(0x177245385090, 48)
    out.put(block_crc, 32)
    with open(sys.argv[1], "wb") as f:
        f.write(b"BZh9" + out.bytes())


if __name__ == "__main__":
    main()
