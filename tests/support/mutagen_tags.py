"""Reads (or writes) ID3 tags with mutagen for the tests; prints JSON."""
import json
import sys

from mutagen.id3 import ID3, ParseID3v1, ID3NoHeaderError, Frames, COMM


def text_of(frames, key):
    frame = frames.get(key)
    if frame is None:
        return None
    if key.startswith("COMM"):
        return str(frame.text[0]) if frame.text else ""
    return str(frame.text[0]) if frame.text else ""


def read(path):
    out = {"v1": None, "v2": None}
    with open(path, "rb") as f:
        data = f.read()
    if len(data) >= 128 and data[-128:-125] == b"TAG":
        frames = ParseID3v1(data[-128:], v2_version=3) or {}
        out["v1"] = {
            "title": text_of(frames, "TIT2") or "",
            "artist": text_of(frames, "TPE1") or "",
            "album": text_of(frames, "TALB") or "",
            "track": text_of(frames, "TRCK") or "",
        }
    try:
        tags = ID3(path, load_v1=False, translate=False)
    except ID3NoHeaderError:
        tags = None
    if tags is not None:
        comm = [f for k, f in tags.items() if k.startswith("COMM")]
        out["v2"] = {
            "version": "%d.%d" % tags.version[:2],
            "size": tags.size,
            "title": text_of(tags, "TIT2"),
            "artist": text_of(tags, "TPE1"),
            "album": text_of(tags, "TALB"),
            "track": text_of(tags, "TRCK"),
            "year": text_of(tags, "TYER"),
            "genre": text_of(tags, "TCON"),
            "comment": str(comm[0].text[0]) if comm and comm[0].text else None,
            "encodings": {k: int(f.encoding) for k, f in tags.items() if hasattr(f, "encoding")},
            "txxx": {f.desc: str(f.text[0]) if f.text else "" for k, f in tags.items() if k.startswith("TXXX")},
            "txxx_count": sum(1 for k in tags.keys() if k.startswith("TXXX")),
            "woas": str(tags["WOAS"].url) if "WOAS" in tags else None,
            "apic": pictures(tags),
        }
    return out


def jpeg_info(data):
    """Size and kind of a JPEG from its first frame header (SOF0 baseline, SOF2 progressive)."""
    if data[:2] != b"\xff\xd8":
        return None
    at = 2
    while at + 4 <= len(data):
        if data[at] != 0xFF:
            return None
        marker = data[at + 1]
        length = int.from_bytes(data[at + 2:at + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            height = int.from_bytes(data[at + 5:at + 7], "big")
            width = int.from_bytes(data[at + 7:at + 9], "big")
            return {"width": width, "height": height, "baseline": marker == 0xC0}
        at += 2 + length
    return None


def pictures(tags):
    out = []
    for key, frame in tags.items():
        if key.startswith("APIC"):
            info = jpeg_info(frame.data) or {}
            out.append({"type": int(frame.type), "mime": frame.mime, "bytes": len(frame.data), **info})
    return out


def write(path, frames):
    tags = ID3()
    for key, value in frames.items():
        if key == "COMM":
            tags.add(COMM(encoding=1, lang="eng", desc="", text=value))
        else:
            tags.add(Frames[key](encoding=1, text=value))
    tags.save(path, v2_version=3, v1=0)
    return {"ok": True}


if __name__ == "__main__":
    if sys.argv[1] == "read":
        print(json.dumps(read(sys.argv[2])))
    else:
        print(json.dumps(write(sys.argv[2], json.loads(sys.argv[3]))))
