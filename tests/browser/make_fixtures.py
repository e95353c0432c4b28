#!/usr/bin/python3
"""Writes the fixtures of the browser check into a directory:

    DIR/game    a version 2 game: SNDDIR, VOL.0 and VOL.1 with sounds 0, 2, 4 and 5, sound 1
                absent and sound 3 a bad entry (its offset holds no 12 34 header), and the
                other files -c needs, empty
    DIR/batch   one resource under the hostile name sound.<q-probe>&"x' #%?.1, and sound.2

Every resource is laid out here from its notes; the layout is doc/formats.md's: a header of
four 16-bit little-endian voice offsets, then each voice's 5-byte records ended by FF FF.
"""

import pathlib
import struct
import sys

HOSTILE_NAME = "sound.<q-probe>&\"x' #%?.1"

# The tone chip's register nibbles in byte 3 of a record: tone (voices 1-3) and noise.
TONE_REGISTER = 0x8
NOISE_REGISTER = 0xE
# Byte 4 holds the attenuation in its low 4 bits under latch bits, as games store it.
ATTENUATION_LATCH = 0x90
WHITE_BIT = 0x04
VOICE_END = b"\xff\xff"
VOICE_COUNT = 4
HEADER_SIZE = VOICE_COUNT * 2


def tone(ticks, divisor, attenuation=0):
    """A tone record: ticks, the divisor's high 6 bits, register and low 4 bits, volume."""
    return struct.pack("<HBBB", ticks, (divisor >> 4) & 0x3F,
                       (TONE_REGISTER << 4) | (divisor & 0x0F), ATTENUATION_LATCH | attenuation)


def rest(ticks):
    return tone(ticks, 0, 15)


def noise(ticks, rate, white, attenuation=0):
    """A noise record: the shift rate in bits 0-1 of byte 3, white noise in bit 2."""
    return struct.pack("<HBBB", ticks, 0,
                       (NOISE_REGISTER << 4) | (WHITE_BIT if white else 0) | rate,
                       ATTENUATION_LATCH | attenuation)


def resource(*voices):
    """The header of voice offsets, then each voice's records and FF FF."""
    voices = list(voices) + [[]] * (VOICE_COUNT - len(voices))
    offsets = []
    body = b""
    for records in voices:
        offsets.append(HEADER_SIZE + len(body))
        body += b"".join(records) + VOICE_END
    return struct.pack("<4H", *offsets) + body


# Divisors of a few notes: TONE_CLOCK (111860 Hz) / divisor.
C4, E4, G4, A4, C5, E5, G5, C6 = 428, 339, 285, 254, 214, 170, 143, 107

# A four-voice phrase of 3 s: melody, a harmony, a bass, and a drum on the noise voice.
PHRASE = resource(
    [tone(15, C5), tone(15, E5), tone(15, G5), tone(30, C6), rest(15), tone(90, G5, 4)],
    [tone(45, E4, 2), tone(45, G4, 2), tone(90, C5, 6)],
    [tone(90, C4 * 2, 3), tone(90, G4 * 2, 3)],
    [noise(6, 0, True), rest(24), noise(6, 2, False, 3), rest(24), noise(30, 3, True, 8)],
)

# An effect of 0.3 s: a falling sweep over white noise.
EFFECT = resource(
    [tone(3, 60 + 20 * i) for i in range(6)],
    [],
    [],
    [noise(18, 1, True, 2)],
)

# A 45 s tune whose melody is in voice 2 alone, so that the default stream is silent and
# the report warns.
TUNE = resource(
    [rest(2700)],
    [tone(30, d) for _ in range(15) for d in (C5, E5, G5, E5, C5, G4)],
    [tone(180, C4 * 2, 5) for _ in range(15)],
)

# A sound in the second VOL file: an arpeggio with a silent and a 0-tick record.
ARPEGGIO = resource([tone(12, C4), tone(0, E4), tone(12, E4), tone(12, G4, 15), tone(24, A4)])


def packed(vol, data):
    """A resource as a version 2 VOL file holds it: 12 34, the VOL number, its length."""
    return struct.pack("<BBBH", 0x12, 0x34, vol, len(data)) + data


def entry(vol, offset):
    """A SNDDIR entry: the VOL number in the high 4 bits, then a 20-bit offset."""
    return bytes([(vol << 4) | (offset >> 16), (offset >> 8) & 0xFF, offset & 0xFF])


ABSENT = b"\xff\xff\xff"


def write_game(game):
    game.mkdir(parents=True)
    vol0 = packed(0, PHRASE)
    effect_at = len(vol0)
    vol0 += packed(0, EFFECT)
    # Sound 3 points at bytes that are no header.
    bad_at = len(vol0)
    vol0 += b"\x00" * 8
    tune_at = len(vol0)
    vol0 += packed(0, TUNE)
    vol1 = packed(1, ARPEGGIO)
    (game / "VOL.0").write_bytes(vol0)
    (game / "VOL.1").write_bytes(vol1)
    (game / "SNDDIR").write_bytes(entry(0, 0) + ABSENT + entry(0, effect_at) +
                                  entry(0, bad_at) + entry(0, tune_at) + entry(1, 0))
    # No logic, picture or view, and empty words and objects: enough for -c to port it.
    for name in ("LOGDIR", "PICDIR", "VIEWDIR", "WORDS.TOK", "OBJECT"):
        (game / name).write_bytes(b"")


def write_batch(batch):
    batch.mkdir(parents=True)
    (batch / HOSTILE_NAME).write_bytes(PHRASE)
    (batch / "sound.2").write_bytes(EFFECT)


def main():
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} DIR", file=sys.stderr)
        return 2
    out = pathlib.Path(sys.argv[1])
    write_game(out / "game")
    write_batch(out / "batch")
    return 0


if __name__ == "__main__":
    sys.exit(main())
