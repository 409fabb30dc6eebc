#!/usr/bin/env python3
# Writes the seed corpora of the fuzz targets (fuzz/corpus/NAME/ beside each
# target's source): small valid inputs of the formats each parser reads,
# built here field by field so that they can be made again the same. Run it
# from anywhere; it rewrites only the files it names.
#   ./scripts/fuzz-seeds.py
import os
import shutil
import struct

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
written = 0


def put(folder, target, name, data):
    global written
    path = os.path.join(top, folder, "fuzz", "corpus", target)
    os.makedirs(path, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(path, name), "wb") as f:
        f.write(bytes(data))
    written += 1


def copy(folder, target, source):
    put(folder, target, os.path.basename(source), open(os.path.join(top, source), "rb").read())


def u16le(s):
    return s.encode("utf-16-le")


def le16(v):
    return struct.pack("<H", v & 0xFFFF)


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def padded(text, n):
    b = text.encode("ascii") if isinstance(text, str) else bytes(text)
    return b[:n] + bytes(n - len(b[:n]))


# ---- Serial lines, the system's side -------------------------------------------------

def bt_frame(code, payload=b""):
    # 25 bytes: 0xEF, code, length (0-22), payload, zeros.
    payload = bytes(payload)[:22]
    return bytes([0xEF, code, len(payload)]) + payload + bytes(22 - len(payload))


def dvbt_frame(seq, code, data=b""):
    data = bytes(data)
    f = bytes([0x02, seq, code >> 8, code & 0xFF, len(data), ~len(data) & 0xFF]) + data
    x = 0
    for b in f[1:]:
        x ^= b
    return f + bytes([0x03, x])


def ipod_frame(lingo, command, data=b""):
    # Short form: 0x55, LEN, lingo, command (two bytes in lingo 4), data,
    # checksum (LEN to checksum sum to 0).
    cmd = bytes([command >> 8, command & 0xFF]) if lingo == 4 else bytes([command])
    payload = bytes([lingo]) + cmd + bytes(data)
    body = bytes([len(payload)]) + payload
    return bytes([0x55]) + body + bytes([-sum(body) & 0xFF])


def ipod_long_frame(lingo, command, data):
    cmd = bytes([command >> 8, command & 0xFF]) if lingo == 4 else bytes([command])
    payload = bytes([lingo]) + cmd + bytes(data)
    body = bytes([0, len(payload) >> 8, len(payload) & 0xFF]) + payload
    return bytes([0x55]) + body + bytes([-sum(body) & 0xFF])


def micom_frame(sender, command, data=b""):
    # 0xCC, sender, length (data + 1), command, data, XOR of all before.
    f = bytes([0xCC, sender, len(data) + 1, command]) + bytes(data)
    x = 0
    for b in f:
        x ^= b
    return f + bytes([x])


def deck_frame(code, data=b""):
    # length (data + 2), code, data, NOT of the sum of all before.
    f = bytes([len(data) + 2, code]) + bytes(data)
    return f + bytes([~sum(f) & 0xFF])


def mcu_sum(b):
    return -sum(b) & 0xFF


def mcu_command(com, data=b""):
    body = bytes([len(data) + 1, com]) + bytes(data)
    return bytes([0x01]) + body + bytes([mcu_sum(body), 0x03])


def mcu_data(data, last):
    data = bytes(data)
    body = bytes([len(data) & 0xFF]) + data
    return bytes([0x02]) + body + bytes([mcu_sum(body), 0x03 if last else 0x17])


def mcu_range(com, first, last):
    return mcu_command(com, bytes([first >> 16, (first >> 8) & 0xFF, first & 0xFF,
                                   last >> 16, (last >> 8) & 0xFF, last & 0xFF]))


def parity(b):
    b &= 0x7F
    return b | 0x80 if bin(b).count("1") % 2 == 0 else b


def serial_seeds():
    # The Bluetooth module's commands (sim) and its events (backstage).
    addr = bytes([0x00, 0x1A, 0x7D, 0x12, 0x34, 0x56])
    put("sim/bt", "bt_sim_frames_fuzz", "start.bin",
        bt_frame(0x02) + bt_frame(0x04) + bt_frame(0x0B) + bt_frame(0x70) + bt_frame(0x10))
    put("sim/bt", "bt_sim_frames_fuzz", "pair_and_download.bin",
        bt_frame(0x02) + bt_frame(0x18, addr + b"\x01") + bt_frame(0x1B, addr) + bt_frame(0x0E, b"0000") +
        bt_frame(0x12, b"\x01") + bt_frame(0x40, b"\x00") + bt_frame(0x41) + bt_frame(0x14, b"0123456789"))
    put("system/backstage", "bt_frame_fuzz", "events.bin",
        bt_frame(0x03, b"\x01") + bt_frame(0x08, b"\x02\x00\x00\x00\x00\x00") + bt_frame(0x05, b"BT-V1.00"))
    put("system/backstage", "bt_frame_fuzz", "phonebook.bin",
        bt_frame(0x38, b"\x01") + bt_frame(0x3B) + bt_frame(0x3C, b"\x01Anna Berg") +
        bt_frame(0x3D, b"\x01" + b"01012345678") + bt_frame(0x3E) + bt_frame(0x38, b"\x00"))

    # The DVB-T module's requests (sim) and replies (backstage).
    put("sim/dvbt", "dvbt_sim_frames_fuzz", "start.bin",
        dvbt_frame(0, 0x0700) + dvbt_frame(1, 0x0702) + dvbt_frame(2, 0x0108) + dvbt_frame(3, 0x0102, b"\x00") +
        dvbt_frame(4, 0x0103, b"\x01"))
    put("sim/dvbt", "dvbt_sim_frames_fuzz", "watch.bin",
        dvbt_frame(5, 0x0200, b"\x00\x00\x05") + dvbt_frame(6, 0x0208) + dvbt_frame(7, 0x0401) +
        dvbt_frame(8, 0x0701) + dvbt_frame(9, 0x0800, b"\x01\x02\x03\x04") + dvbt_frame(10, 0x0106) +
        dvbt_frame(11, 0x0107))
    service = b"\x00\x05" + padded("Das Erste", 20) + b"\x10"
    put("system/backstage", "dvbt_frame_fuzz", "replies.bin",
        dvbt_frame(0, 0x0780, b"\x01") + dvbt_frame(1, 0x0782, padded("DVBT", 16) + b"\x01\x02\x03") +
        dvbt_frame(2, 0x0188, b"\x02\x01\x00") + dvbt_frame(3, 0x0182, b"\x00\x01\x00\x01\x02" + service + service))

    # The iPod's frames (backstage).
    put("system/backstage", "ipod_frame_fuzz", "identify.bin",
        ipod_frame(0, 0x02, b"\x00\x05") + ipod_frame(0, 0x10, b"\x01\x02\x01") +
        ipod_frame(0, 0x14, b"Road Pod\x00") + ipod_frame(4, 0x0001, b"\x00\x00\x16"))
    put("system/backstage", "ipod_frame_fuzz", "long.bin",
        ipod_long_frame(4, 0x0021, bytes(range(256))) + ipod_frame(4, 0x0027, b"\x01\x00\x00\x00\x10"))

    # The micom's reports (conductor) and the conductor's commands (sim).
    put("system/conductor", "micom_frame_fuzz", "start.bin",
        micom_frame(3, 10, b"\x01\x00\x02\x00\x07") + micom_frame(3, 3, b"\x09\x30") +
        micom_frame(3, 2, b"\x10\x20\x30") + micom_frame(3, 13, b"\x01") + micom_frame(3, 4, b"\x03\x01"))
    put("system/conductor", "micom_frame_fuzz", "keys.bin",
        micom_frame(3, 1, b"\x14\x01") + micom_frame(4, 1, b"\x14\x00") + micom_frame(3, 9, b"\x01") +
        micom_frame(3, 19, bytes(range(16))) + micom_frame(3, 22, b"\x01") + micom_frame(3, 17, b"\x01") +
        micom_frame(3, 18, b"\x01") + micom_frame(3, 16, b"\x01") + micom_frame(3, 12, b"\x00") +
        micom_frame(3, 11, b"") + micom_frame(3, 24, b"\x05") + micom_frame(3, 23, b"\x01\x02"))
    put("sim/micom", "micom_sim_frames_fuzz", "commands.bin",
        micom_frame(1, 0, b"\x00\x01") + micom_frame(1, 2, b"\x10\x20\x30") + micom_frame(1, 3, b"\x09\x30") +
        micom_frame(1, 4, b"\x03\x01") + micom_frame(1, 5, b"\x03\x01") + micom_frame(1, 8, b"\x01\x00") +
        micom_frame(1, 12, b"\x01") + micom_frame(1, 14, b"\x01") + micom_frame(1, 23, b"\x01"))
    put("sim/micom", "micom_sim_frames_fuzz", "wheel.bin",
        micom_frame(1, 19, b"\x01\xFE") + micom_frame(1, 19, b"\x00\x03") + micom_frame(1, 19, b"\x00\xFF") +
        micom_frame(1, 22, b"\x01") + micom_frame(1, 22, b"\xFF") + bytes([0xCC, 0x20, 3, 1, 2, 3]))

    # The micom's boot loader (sim) and its answers (the updater).
    block = bytes((i * 7) & 0xFF for i in range(256))
    put("sim/micom", "micom_boot_loader_fuzz", "program.bin",
        b"\x00\x00" + mcu_command(0x00) + mcu_command(0x90, b"\x00\x10\x00\x00") + mcu_command(0xC0) +
        mcu_range(0x90, 0, 0x3FF) + mcu_command(0x20) + mcu_range(0x40, 0, 0x1FF) + mcu_data(block, False) +
        mcu_data(block, True))
    put("sim/micom", "micom_boot_loader_fuzz", "verify.bin",
        b"\x00" + mcu_command(0x00) + mcu_range(0x13, 0x100, 0x1FF) + mcu_data(block, True))
    answer = bytes([0x02, 0x01, 0x06, mcu_sum(b"\x01\x06"), 0x03])
    last = 0xFFFF
    sig = [0x10, parity(0x7F), parity(0x04), 0x00, parity(last & 0x7F), parity((last >> 7) & 0x7F),
           parity((last >> 14) & 0x7F)] + [parity(c) for c in b"KVOMC-064K"] + [0x00]
    sig_frame = bytes([0x02, len(sig)]) + bytes(sig)
    sig_frame += bytes([mcu_sum(sig_frame[1:]), 0x03])
    put("system/updaters/mcuflash", "mcu_answer_fuzz", "signature.bin", answer + sig_frame)
    put("system/updaters/mcuflash", "mcu_answer_fuzz", "written.bin",
        bytes([0x02, 0x02, 0x06, 0x06, mcu_sum(b"\x02\x06\x06"), 0x03]))

    # The deck's commands (sim) and its statuses (conductor).
    commands = b"".join(deck_frame(c, bytes(n)) for c, n in
                        [(1, 0), (2, 1), (3, 6), (4, 9), (5, 4), (6, 7), (7, 1), (8, 2), (66, 1), (71, 3),
                         (72, 4), (87, 5), (100, 2), (130, 1), (141, 1)])
    put("sim/deck", "deck_sim_frames_fuzz", "commands.bin", commands)
    put("sim/deck", "deck_sim_frames_fuzz", "play.bin",
        deck_frame(2, b"\x01") + deck_frame(8, b"\x00\x01") + deck_frame(72, b"\x00\x00\x01\x02") +
        deck_frame(9) + deck_frame(10) + deck_frame(11) + deck_frame(130, b"\x01"))
    # The deck simulator's kept place of a file disc, and of a DVD.
    put("sim/deck", "deck_place_fuzz", "place.txt", "4 12\n")
    put("sim/deck", "deck_place_fuzz", "title.txt", "title 2 3 125\n")
    slots = [(2, 1), (3, 1), (4, 7), (11, 9), (19, 4), (23, 7), (30, 1), (31, 3), (34, 4), (38, 4),
             (42, 2), (44, 3), (47, 2), (49, 4), (53, 13), (66, 6), (72, 1), (73, 7), (80, 1), (81, 1),
             (82, 0), (0, 0), (337, 5), (342, 2), (0, 0), (344, 2)]
    for i, (offset, size) in enumerate(slots):
        code = 0xC1 + i
        if not offset:
            continue
        data = bytes((code + k) & 0x7F for k in range(size)) if size else \
            b"\x01\x00\x02\x00\x05" + bytes(12) + u16le("Music\\Road").replace(b"\x00", b"")
        if code == 0xCA:
            data = b"\x00310"
        put("system/conductor", "deck_status_fuzz", "status_%02X.bin" % code, deck_frame(code, data))


# ---- Records the programs exchange ---------------------------------------------------

def deck_state(d5, length=None):
    # DECK_STATE: code, length (the frame's data count + 1), 344 slot bytes;
    # the 0xD5 data at offset 82.
    st = bytearray(346)
    st[0] = 0xD5
    st[1] = (len(d5) + 1) if length is None else length
    st[82:82 + len(d5)] = d5
    return bytes(st)


def record_seeds():
    # 0xD5 records: form byte (bit 0: version 299, bit 1: code page names,
    # bit 2: code page 949), the item count, then the record.
    folder = b"\x01\x00\x03\x00\x0A" + bytes(11) + bytes([12]) + "\\MUSIC\\ROAD".encode("utf-16-be")[:12]
    put("system/discplayer", "deck_state_fuzz", "folder_old.bin", b"\x01\x20" + deck_state(folder))
    folder_new = b"\x01\x00\x03\x00\x0A" + bytes(12) + b"\\MUSIC\\ROAD"
    put("system/discplayer", "deck_state_fuzz", "folder_new.bin", b"\x02\x20" + deck_state(folder_new))
    item = b"\x02\x00\x02\x02" + bytes(4) + b"\x00\xB4\x00" + "Song.mp3".encode("utf-16-be")
    put("system/discplayer", "deck_state_fuzz", "item.bin", b"\x01\x20" + deck_state(item))
    tags = b"\x03\x00\x00\x01" + bytes(3) + padded("Morning Drive", 30) + padded("Anna Berg", 30) + \
        padded("Coastline", 30) + bytes(34) + b"\x0D"
    put("system/discplayer", "deck_state_fuzz", "tags.bin", b"\x04\x20" + deck_state(tags))

    # Names: the first byte picks the decoders (bit 0: extension; code page
    # by its value mod 5).
    put("system/discplayer", "disc_text_fuzz", "wide.bin", b"\x01" + "Track 01.mp3".encode("utf-16-be") + b"\x00\x00")
    put("system/discplayer", "disc_text_fuzz", "korean.bin", b"\x00" + "노래 하나".encode("cp949") + b"\x00")
    put("system/discplayer", "disc_text_fuzz", "latin.bin", b"\x02" + "Straße".encode("cp1252") + b"\x00")
    put("system/discplayer", "disc_text_fuzz", "chinese.bin", b"\x06" + "夜的歌".encode("gbk") + b"\x00")

    # setup's records: the first byte picks the record (mod 8) and, by its
    # other bits, the pages shown.
    ubar = bytes([1] * 13) + bytes(3) + le32(0) + le32(1) + le32(2) + le32(1)
    ubar += bytes(88 - len(ubar))
    led = le32(0x10) + le32(0x80) + le32(0xF0)
    deck = b"\xC3" + b"\x21\x01\x00\x02\x00\x01\x00" + b"\x00\x00"
    ms = bytearray(168)
    ms[0:5] = b"\x01\x00\x02\x00\x07"
    ms[5:9] = b"\x00310"
    for off, v in [(12, 1), (24, 1), (28, 3), (32, 1), (36, 1), (48, 10), (72, 1), (76, 16), (132, 64),
                   (136, 8), (140, 6), (144, 1), (148, 5)]:
        ms[off:off + 4] = le32(v)
    ms[164] = 1
    swc = bytes(range(1, 17)) + le32(1)
    bt = bytearray(3144)
    bt[0] = 5
    bt[38:38 + 30] = padded(u16le("BT-V1.00"), 30)
    for code, rec, pages in [(0, ubar, [0, 8, 16]), (1, led, [1, 9]), (2, deck, [2, 18]),
                             (3, bytes(ms), [3, 67, 131]), (4, swc, [4, 12]), (5, bytes(bt), [5, 61])]:
        for p in pages:
            put("system/setup", "setup_records_fuzz", "record%d_%d.bin" % (code, p), bytes([p]) + rec)

    # Driver records as the database view prints them: an ensemble and its
    # services (the first record's bytes also fill the others).
    label = padded("KBS Korea", 16)
    esb = le16(2) + le16(1) + le16(0) + le16(0x2001) + le16(1) + b"\x00" + bytes([9]) + label + b"\x00\x00" + \
        le16(3) + le32(0x1000) + le32(0) + le32(0) + b"\x00\x00\x00\x00"
    services = b""
    for i, (name, kind) in enumerate([("KBS1 TV", 0x18), ("KBS Music", 0x3F), ("TPEG", 0x05)]):
        s = le16(i) + bytes([len(name)]) + padded(name, 16) + b"\x00" + le16(kind) + le16(0) + le16(0) + \
            le16(1) + le32(0xE1002001 + i) + le32(0) + b"\x00\x00\x00\x00"
        services += s
    put("system/dmb", "dmb_db_lines_fuzz", "ensemble.bin", esb + services)
    put("system/dmb", "dmb_db_lines_fuzz", "header.bin", bytes([1, 1, 1, 1, 0, 0, 0, 0, 0, 0]) + le16(1) +
        le32(0x1000) + le32(0x1000) + b"\x01\x00\x00\x00")

    # Hex fields of the video DAC dialog (UTF-16 text).
    for name, text in [("register.bin", "2E"), ("lower.bin", "3a"), ("digit.bin", "0"), ("value.bin", "FF")]:
        put("system/dmb", "dmb_hex_field_fuzz", name, u16le(text))


# ---- Files -----------------------------------------------------------------------------

def file_seeds():
    # AvMan.cfg: header, reserved, the 60 settings bytes, their XOR, tail.
    settings = bytearray(60)
    settings[0:5] = bytes([0xFF, 0xFF, 0, 2, 1])
    settings[5] = 10
    settings[8] = 2
    settings[52] = 0xFF
    for i, v in enumerate([2, -1, 0, 1, 0, -2]):
        settings[13 + i] = v & 0xFF
    settings[37:40] = bytes([3, 0, 0xFE])
    x = 0
    for b in settings:
        x ^= b
    cfg = b"[+AVCFG:V1]" + b"\x00" + bytes(settings) + bytes([x]) + b"[-AVCFG]" + bytes(3)
    put("system/audiomgr", "avman_cfg_fuzz", "AvMan.cfg", cfg)
    short = cfg[:40]
    put("system/audiomgr", "avman_cfg_fuzz", "cut.cfg", short)

    # Phone lists: UTF-16LE lines ending in LF; a separator and 12 lines per
    # record. The same bytes go to the pairing file parser and the name
    # decoder.
    def record(pbn, name, mobile, home="HOME-NONE"):
        return [" ", "[PBN]", pbn, "[NAME]", name, "[MOBILE]", mobile, "[HOME]", home,
                "[OFFICE]", "OFFICE-NONE", "[UNKNOWN]", "UNKNOWN-NONE"]
    lines = record("1", "Anna Berg", "01012345678") + record("2", "김철수", "0212345678", "0311234567")
    phonebook = b"".join(u16le(l) + b"\n\x00" for l in lines)
    put("system/backstage", "phone_files_fuzz", "phonebook.lst", phonebook)
    old = "".join(l + "\r\n" for l in record("1", "홍길동", "01098765432")).encode("cp949")
    put("system/backstage", "phone_files_fuzz", "old_phonebook.lst", old + (b" " if len(old) % 2 == 0 else b""))
    pair = ["<Pair Info>", ""]
    for i in range(6):
        pair += ["001A:7D:12345%d" % i, "Phone %d" % i] if i < 2 else ["xxxx:xx:xxxxxx", "NO_DEV_NAME"]
    pairfile = b"".join(u16le(l) + b"\n\x00" for l in pair)
    put("system/backstage", "phone_files_fuzz", "PairInfoList.lst", pairfile)
    put("system/backstage", "phone_files_fuzz", "vcard.txt",
        b"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=EA=B9=80=EC=B2=A0;;;\r\n")
    put("system/setup", "setup_pairfile_fuzz", "PairInfoList.lst", pairfile)
    put("system/setup", "setup_pairfile_fuzz", "slots.lst",
        bytes([0x00, 0x1A, 0x7D, 0x12, 0x34, 0x50, 1, 0x00, 0x1A, 0x7D, 0x12, 0x34, 0x51, 2]) + pairfile[14:])

    # dmb_cfg.env: six records of u32 length and UTF-16LE text.
    def env(*texts):
        return b"".join(le32(len(u16le(t))) + u16le(t) for t in texts)
    put("system/dmbdriver", "dmb_config_fuzz", "dmb_cfg.env",
        env("V-00.01.00", "0", " ", "\\NAND Flash\\APP\\dv_dmb.bin", "\\NAND Flash\\APP\\dv_tpeg.bin",
            "\\NAND Flash\\APP\\Appls\\dmb_db.dmb"))
    put("system/dmbdriver", "dmb_config_fuzz", "other_version.env",
        env("V-00.02.00", "1", " ", "\\SDMMC Card\\dmb.bin", "", "\\SDMMC Card\\db.dmb"))

    # The channel file a scan of the simulated chip's default air gives.
    copy("system/dmbdriver", "dmb_db_file_fuzz", "sim/dmb/data/dmb_db.dmb")

    # MainSetting.cfg: magic "MP", version 13, the settings, the last
    # sources, the TV diversity.
    ms = bytearray(168)
    for off, v in [(12, 1), (24, 1), (28, 3), (32, 1), (36, 1), (48, 10), (72, 1), (76, 16), (132, 64),
                   (136, 8), (140, 6), (144, 1), (148, 5)]:
        ms[off:off + 4] = le32(v)
    ms[164] = 1
    put("system/conductor", "settings_file_fuzz", "MainSetting.cfg",
        le16(0x504D) + b"\x0D\x00" + bytes(ms) + le32(2) + le32(1) + le32(2) + le32(1))
    put("system/conductor", "settings_file_fuzz", "no_source.cfg",
        le16(0x504D) + b"\x0D\x00" + bytes(ms) + le32(0xFFFFFFFF) + le32(0) + le32(0) + le32(0))

    # LoaderPassword.cfg and the new file beside it (the input's halves):
    # lock mode and password.
    put("system/shared", "password_fuzz", "both.bin", le32(1) + le32(1234) + le32(0) + le32(4321))
    put("system/shared", "password_fuzz", "not_set.bin", le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le32(1) + le32(9999))

    # The rear players' files: the first byte picks the file.
    own = "\\NAND Flash\\App\\appls\\VideoPlayList.lst"
    playlist = b"".join(u16le(p) + b"\n\x00" for p in [own, "\\MUL_SD\\a.avi", "\\MUL_SD\\Movies\\b.wmv"])
    put("system/mediaplay", "rear_files_fuzz", "playlist.bin", b"\x00" + playlist)
    put("system/mediaplay", "rear_files_fuzz", "movieplay.bin",
        b"\x01" + le16(0x504D) + le16(0) + le32(0) + le32(1) + le32(95) + le32(1))
    put("system/mediaplay", "rear_files_fuzz", "movieplay2.bin", b"\x02" + u16le("\\MUL_SD\\a.avi") + b"\n\x00")
    tune = le16(0x504D) + le16(0) + le32(1) + le32(0) + le32(3) + le32(7) + \
        padded(u16le("\\MUL_SD\\Music"), 520) + padded(u16le("\\MUL_SD\\Music\\song.mp3"), 520) + le32(42)
    put("system/mediaplay", "rear_files_fuzz", "tuneplay.bin", b"\x03" + tune)
    # The folder is the front player's own: it goes back as it lay, even
    # when it fills its field without an end.
    full = tune[:20] + u16le(("\\MUL_SD\\" + "Long folder " * 30)[:260]) + tune[540:]
    put("system/mediaplay", "rear_files_fuzz", "tuneplay_full_folder.bin", b"\x03" + full)

    # .wma headers: the header object and its children, with and without
    # a content encryption object.
    def obj(guid, body):
        return bytes(guid) + struct.pack("<Q", 24 + len(body)) + body
    header_id = [0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C]
    file_props = [0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65]
    encryption = [0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11, 0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E]
    children = obj(file_props, bytes(80))
    drm = le32(4) + b"\x01\x02\x03\x04" + le32(4) + b"DRM\x00" + le32(0) + le32(0)
    for name, kids, count in [("plain.wma", children, 1), ("drm.wma", children + obj(encryption, drm), 2)]:
        head = bytes(header_id) + struct.pack("<Q", 30 + len(kids)) + le32(count) + b"\x01\x02" + kids
        put("system/mediaplay", "asf_header_fuzz", name, head + bytes(50))

    # The card's plan files: the first byte picks the file.
    edition = u16le("BUYERCODE_01_KOREA_KVO\r\n")
    put("system/updaters/plan", "update_card_fuzz", "edition.bin", b"\x00" + edition)
    for i, line in enumerate(["BOOT_V1.02\r\n", "OS_V2.10.0315\r\n", "APP_V3.04.1201\r\n", "BT_V5.00\r\n",
                              "MICOM_V1.02\r\n", "OS_V2.09.0101\r\n"]):
        put("system/updaters/plan", "update_card_fuzz", "version%d.bin" % (i + 1), bytes([i + 1]) + line.encode())
    put("system/updaters/plan", "update_card_fuzz", "change.bin", b"\x07" + u16le("BUYERCODE_01_KOREA_KVO"))

    # A boot logo: the headers of an 800 x 480, 24-bit bitmap and its first
    # rows (the whole picture is over a megabyte).
    rows = 3
    pixels = bytes((i * 5) & 0xFF for i in range(2400 * rows))
    bmp = b"BM" + le32(54 + 2400 * 480) + le32(0) + le32(54) + le32(40) + le32(800) + le32(480) + le16(1) + \
        le16(24) + le32(0) + le32(2400 * 480) + le32(2835) + le32(2835) + le32(0) + le32(0)
    put("system/updaters/flashdlg", "logo_bitmap_fuzz", "logo_rows.bmp", bmp + pixels)

    # Card images: kind and page size in the first byte, the reserved size
    # in MB in the second, then the image.
    def nb0(size, first, length):
        image = bytearray((i * 3) & 0xFF for i in range(size))
        image[0x48:0x4C] = le32(0x100)
        image[0x100:0x110] = b"ECEC" + le32(0) + le32(first) + le32(first + length)
        return bytes(image)
    put("system/updaters/writer", "reserved_area_fuzz", "mboot_small.bin", b"\x01\x00" + nb0(1024, 0x80000000, 0x300))
    put("system/updaters/writer", "reserved_area_fuzz", "mboot_large.bin", b"\x05\x00" + nb0(2048, 0x80000000, 0x800))
    put("system/updaters/writer", "reserved_area_fuzz", "os_small.bin", b"\x03\x20" + nb0(1536, 0x80200000, 0x600))
    put("system/updaters/writer", "reserved_area_fuzz", "os_large.bin", b"\x07\x40" + nb0(1536, 0x80220000, 0x400))
    put("system/updaters/writer", "reserved_area_fuzz", "bootloader.bin", b"\x00\x00" + bytes(4096) + bytes(range(256)) * 2)


# ---- Platform formats ------------------------------------------------------------------

def platform_seeds():
    # Storage files and saved graphs.
    def name16(s):
        return le16(len(s)) + u16le(s)
    clsid_a = bytes(range(16))
    clsid_b = bytes(range(16, 32))
    graph = le32(0x46475548) + le32(1) + le32(2) + clsid_a + name16("Source") + clsid_b + name16("Renderer") + \
        le32(1) + le16(0) + name16("Output") + le16(1) + name16("Input")
    put("platform/dshow", "storage_fuzz", "graph.bin", graph)
    streams = [("Graph", graph), ("Settings", b"\x01\x02\x03\x04")]
    storage = le32(0x54535548) + le32(1) + le32(len(streams))
    for name, body in streams:
        storage += le16(len(name)) + u16le(name) + le32(len(body)) + body
    put("platform/dshow", "storage_fuzz", "storage.bin", storage)

    # Video blocks: header (magic, an even sequence, sizes, frame), pixels.
    def block(w, h, px):
        return le32(0x4B4C4256) + le32(2) + le32(w) + le32(h) + le32(1) + le32(0) + bytes(40) + px
    put("platform/dshow", "video_block_fuzz", "small.bin",
        block(16, 8, b"".join(le32(0x00102030 * (i % 5)) for i in range(16 * 8))))
    put("platform/dshow", "video_block_fuzz", "full_size.bin", block(720, 576, b""))

    # Region data: a translation (two int32), then RGNDATAHEADER and rects.
    def region(move, rects):
        head = le32(32) + le32(1) + le32(len(rects)) + le32(16 * len(rects)) + struct.pack("<4i", 0, 0, 800, 480)
        return struct.pack("<2i", *move) + head + b"".join(struct.pack("<4i", *r) for r in rects)
    put("platform", "region_fuzz", "two_rects.bin", region((5, 0), [(0, 0, 100, 50), (50, 25, 200, 100)]))
    put("platform", "region_fuzz", "buttons.bin",
        region((0, 0), [(0, 448, 96, 480), (100, 448, 196, 480), (200, 448, 296, 480), (10, 10, 790, 440)]))

    # A mailbox block (op::Mailbox) holding a WM_COPYDATA of three bytes:
    # state, from, ticket, flags (kSendCopyData); the message (hwnd,
    # WM_COPYDATA); copy word and size; the answer fields; the bytes.
    msg = le32(0x10000) + le32(0x4A) + bytes(16) + le32(0) + struct.pack("<2i", 0, 0)
    box = le32(3) + le32(101) + le32(7) + le32(1) + msg + struct.pack("<Q", 9) + le32(3) + le32(0) + bytes(24)
    put("platform", "mailbox_fuzz", "copydata.bin", (box + b"abc").ljust(2144, b"\0"))


# ---- Simulators' files and the DMB chip ------------------------------------------------

def sim_seeds():
    copy("sim/dmb", "dmb_world_file_fuzz", "sim/dmb/data/world.txt")
    copy("sim/dmb", "dmb_world_file_fuzz", "sim/dmb/data/kbs_music.dls")
    copy("sim/ipod", "ipod_library_fuzz", "sim/ipod/data/library.txt")
    copy("sim/tuner", "group_file_fuzz", "sim/tuner/data/jazz.rds")
    copy("sim/tuner", "group_file_fuzz", "sim/tuner/data/radio1_ta.rds")
    put("sim/nand", "nand_faults_fuzz", "faults.txt", "bad 7\nfailprog 4100\nfailerase 12\nbusy 3\n")
    put("sim/nand", "nand_faults_fuzz", "never.txt", "busy never\nbad 0x20\nflip 10 3 1\n")

    # SPI0 bytes of the DMB chip: frames 00 reg hi lo (write) and 01 reg x x
    # (read). The fuzz target takes FC as an escape: FC 00 lets 7 ms pass,
    # FC 01 toggles the reset line, FC 02 C queues a DLS notice in charset
    # C, FC and any other byte sends that byte.
    def w(reg, v):
        return bytes([0x00, reg, v >> 8, v & 0xFF])

    def r(reg):
        return bytes([0x01, reg, 0, 0])

    def raw(b):
        out = b""
        for x in b:
            out += bytes([0xFC, x]) if x >= 0xFC else bytes([x])
        return out

    tick = b"\xFC\x00"
    boot = raw(w(0x21, 0xFFFE) + w(0x22, 1)) + tick * 8 + raw(r(0x11) + r(0x12))

    def command(code, *params):
        return raw(b"".join(w(0x02, p) for p in params) + w(0x00, code)) + tick + \
            raw(r(0x04) + r(0x03) + r(0x05) + r(0x05) + w(0x04, 0))
    khz = 175280
    tune = command(0x00, 0, 0, khz >> 16, khz & 0xFFFF) + command(0x01) + tick * 30
    put("sim/dmb", "dmb_spi_frames_fuzz", "boot.bin", boot + command(0xF0) + command(0x32) + command(0x33, 5))
    put("sim/dmb", "dmb_spi_frames_fuzz", "tune.bin",
        boot + tune + command(0x10) + command(0x11) + command(0x12, 0) + command(0x13, 0) +
        command(0x19, 0xE100, 0x2001, 0) + command(0x1A, 0xE100, 0x2001, 0) + command(0x20, 0, 1, 0xE100, 0x2001) +
        command(0x100, 1) + b"\xFC\x02\x00" + tick * 4 + command(0x800))
    memory = raw(w(0x30, 0x0000) + w(0x31, 0x1000) + w(0x32, 1) + w(0x33, 0x1234) + w(0x33, 0x5678) +
                 w(0x32, 0) + w(0x30, 0x0000) + w(0x31, 0x1000) + w(0x32, 3) + r(0x34) + r(0x33) + r(0x33) +
                 w(0x32, 2) + w(0x30, 0x007F) + w(0x31, 0xDF46) + w(0x32, 3) + r(0x33) + w(0x32, 2))
    put("sim/dmb", "dmb_spi_frames_fuzz", "memory.bin", memory + b"\xFC\x01" + tick + b"\xFC\x01" + boot + tune + memory)


serial_seeds()
record_seeds()
file_seeds()
platform_seeds()
sim_seeds()
print("fuzz-seeds: %d files written" % written)
