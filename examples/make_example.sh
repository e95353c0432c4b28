#!/usr/bin/env bash
# Writes examples/sound.1, the project's own example resource: four voices, the first a
# short melody. Each record is 5 bytes: duration (2 bytes, little-endian, in ticks), then
# the tone divisor's high 6 bits, then register nibble << 4 | divisor's low 4 bits, then
# 0x90 | attenuation. Register 0xE is the noise channel.
set -eu
out="$(dirname "$0")/sound.1"
{
    # Header: the offsets of the four voices' note lists.
    printf '\x08\x00\x2d\x00\x39\x00\x45\x00'
    # Voice 1 (offset 8): the melody.
    printf '\x0c\x00\x0d\x86\x90' # 12 ticks, divisor 214 (522 Hz)
    printf '\x0c\x00\x0a\x8a\x90' # 12 ticks, divisor 170 (658 Hz)
    printf '\x0c\x00\x08\x8f\x90' # 12 ticks, divisor 143 (782 Hz)
    printf '\x06\x00\x00\x80\x9f' # rest: divisor 0, silent
    printf '\x0c\x00\x06\x8b\x9f' # silent note: divisor 107, attenuation 15
    printf '\x0c\x00\x00\xe4\x92' # noise record, dropped
    printf '\xf0\x00\x06\x8b\x90' # long note: 240 ticks, divisor 107 (1045 Hz)
    printf '\xff\xff'
    # Voice 2 (offset 45) and voice 3 (offset 57): a harmony, not converted.
    printf '\x18\x00\x11\xac\x94\x18\x00\x0d\xa6\x94\xff\xff'
    printf '\x18\x00\x1a\xcb\x96\x18\x00\x15\xc6\x96\xff\xff'
    # Voice 4 (offset 69): noise.
    printf '\x30\x00\x00\xe5\xf4\xff\xff'
} >"$out"
