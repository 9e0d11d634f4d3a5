#!/usr/bin/env python3
"""What Windows shows of the built binaries, read as Windows reads them (with MinGW's
objdump and icoutils' wrestool): each carries the product's icon and version
information from the project's version; the Standalone a manifest with per-monitor DPI
awareness and the Windows versions it supports; the VST3 DLL exports only the format's
entry points; the VST3 bundle has the Windows layout (moduleinfo.json, desktop.ini,
PlugIn.ico), and its moduleinfo.json says what the factory reports through the format's
C interface, under Wine.

    binaries_test.py VERSION STANDALONE.exe RENDER.exe BUNDLE.vst3 FACTORY_REPORT.exe
"""
import json
import os
import re
import struct
import subprocess
import sys

failures = []


def fail(message):
    failures.append(message)
    print("FAIL " + message)


def resource(binary, kind):
    """The raw resources of one type (wrestool's numbers: 14 icon group, 16 version, 24 manifest)."""
    return subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}", binary],
                          capture_output=True, check=True).stdout


def version_info(binary):
    """The fixed file and product versions and the string table of a VS_VERSIONINFO."""
    data = resource(binary, 16)
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None, None, {}
    ms, ls, pms, pls = struct.unpack_from("<IIII", data, at + 8)
    dotted = lambda high, low: f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"
    text = data.decode("utf-16-le", errors="replace")
    strings = {}
    for key in ("CompanyName", "ProductName", "FileVersion", "ProductVersion", "LegalCopyright", "FileDescription"):
        found = re.search(key + r"\x00+([^\x00]+)\x00", text)
        strings[key] = found.group(1) if found else None
    return dotted(ms, ls), dotted(pms, pls), strings


def exports(binary):
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", binary], capture_output=True, text=True,
                         check=True).stdout
    table = out.split("[Ordinal/Name Pointer] Table", 1)
    return sorted(re.findall(r"^\s+\[\s*\d+\]\s+(\S+)$", table[1].split("\n\n")[0], re.M)) if len(table) == 2 else []


def is_icon(data):
    return len(data) > 6 and struct.unpack_from("<HHH", data)[:2] == (0, 1) and data[4] > 0


def main(version, standalone, render, bundle, report):
    bundle = os.path.normpath(bundle)
    dll = os.path.join(bundle, "Contents", "x86_64-win", os.path.basename(bundle))
    for binary in (standalone, render, dll):
        name = os.path.basename(binary)
        if not is_icon(resource(binary, 14)):
            fail(f"{name} has no icon")
        file_version, product_version, strings = version_info(binary)
        for what, got in (("file version", file_version), ("product version", product_version)):
            if got != version + ".0":
                fail(f"{name}'s fixed {what} is {got}, not {version}.0")
        wanted = {"CompanyName": "Tessary", "ProductName": "The Brummel", "FileVersion": version,
                  "ProductVersion": version}
        for key, value in wanted.items():
            if strings.get(key) != value:
                fail(f"{name}'s {key} is {strings.get(key)!r}, not {value!r}")
        if not (strings.get("LegalCopyright") or "").startswith("Copyright "):
            fail(f"{name} has no copyright: {strings.get('LegalCopyright')!r}")

    manifest = resource(standalone, 24).decode("utf-8", errors="replace")
    for needed in ("PerMonitorV2", "true/pm", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", 'level="asInvoker"'):
        if needed not in manifest:
            fail(f"the Standalone's manifest lacks {needed}: {manifest[:200]!r}")
    if resource(render, 24) or resource(dll, 24):
        fail("the renderer or the DLL carries a manifest of the Standalone's")

    if exports(dll) != ["ExitDll", "GetPluginFactory", "InitDll"]:
        fail(f"the VST3 DLL exports {exports(dll)}")

    with open(os.path.join(bundle, "desktop.ini"), "rb") as f:
        desktop = f.read()
    if b"IconResource=PlugIn.ico,0\r\n" not in desktop:
        fail(f"desktop.ini does not name PlugIn.ico: {desktop!r}")
    with open(os.path.join(bundle, "PlugIn.ico"), "rb") as f:
        if not is_icon(f.read()):
            fail("PlugIn.ico is not an icon")

    with open(os.path.join(bundle, "Contents", "Resources", "moduleinfo.json"), encoding="utf-8") as f:
        info = json.load(f)
    run = subprocess.run(["wine", report, dll], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        fail(f"the factory report failed: {run.stderr}")
        return
    factory = json.loads(run.stdout)
    if (info["Name"], info["Version"]) != (os.path.splitext(os.path.basename(bundle))[0], version):
        fail(f"moduleinfo.json names {info['Name']} {info['Version']}")
    flags = info["Factory Info"]["Flags"]
    listed = dict(info["Factory Info"], Flags=(1 if flags["Classes Discardable"] else 0)
                  | (8 if flags["Component Non Discardable"] else 0) | (16 if flags["Unicode"] else 0))
    if listed != factory["Factory Info"]:
        fail(f"moduleinfo.json's factory {listed}, the factory's {factory['Factory Info']}")
    classes = [dict(c, **{"Sub Categories": "|".join(c["Sub Categories"])}) for c in info["Classes"]]
    for c in classes:
        if c.pop("Snapshots", None) != []:
            fail(f"class {c['Name']}: no empty Snapshots list")
    if classes != factory["Classes"]:
        fail("moduleinfo.json's classes differ from the factory's:\n  " + json.dumps(classes) + "\n  "
             + json.dumps(factory["Classes"]))


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])
    print(f"Windows binaries: {len(failures)} failures")
    sys.exit(1 if failures else 0)
