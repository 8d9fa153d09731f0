#!/usr/bin/env python3
"""Writes a large valid configuration document, as XML and as the same tree in
JSON, for timing the tool against other readers.

  gen_docs.py --size 10M --out DIR     -> DIR/config-10M.xml, DIR/config-10M.json

The document holds folders (each shared with a few devices), devices with
addresses, and the usual gui and options sections. Device identifiers are
real ones (check letters included), so the document also passes -validate.
"""
import argparse
import base64
import hashlib
import json
import os
import sys
import time

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"


def check_letter(group):
    n = len(ALPHABET)
    factor, total = 1, 0
    for c in group:
        addend = factor * ALPHABET.index(c)
        factor = 1 if factor == 2 else 2
        total += addend // n + addend % n
    return ALPHABET[(n - total % n) % n]


def device_id(i):
    raw = base64.b32encode(hashlib.sha256(b"device-%d" % i).digest()).decode().rstrip("=")
    with_checks = "".join(raw[g * 13:(g + 1) * 13] + check_letter(raw[g * 13:(g + 1) * 13])
                          for g in range(4))
    return "-".join(with_checks[k:k + 7] for k in range(0, 56, 7))


def folder_xml(i, devs):
    lines = [f'    <folder id="f{i:07d}-abcd" label="Folder number {i} &amp; co" '
             f'path="/srv/data/folder-{i}" type="sendreceive" rescanIntervalS="3600" '
             f'fsWatcherEnabled="true" fsWatcherDelayS="10" ignorePerms="false" '
             f'autoNormalize="true">',
             "        <filesystemType>basic</filesystemType>"]
    for d in devs:
        lines.append(f'        <device id="{d}" introducedBy=""></device>')
    lines += [
        '        <minDiskFree unit="%">1</minDiskFree>',
        '        <versioning type="simple">',
        '            <param key="cleanoutDays" val="0"></param>',
        '            <param key="keep" val="5"></param>',
        '        </versioning>',
        "        <copiers>0</copiers>",
        "        <pullerMaxPendingKiB>0</pullerMaxPendingKiB>",
        "        <hashers>0</hashers>",
        "        <order>random</order>",
        "        <ignoreDelete>false</ignoreDelete>",
        "        <scanProgressIntervalS>0</scanProgressIntervalS>",
        "        <pullerPauseS>0</pullerPauseS>",
        "        <maxConflicts>-1</maxConflicts>",
        "        <disableSparseFiles>false</disableSparseFiles>",
        "        <disableTempIndexes>false</disableTempIndexes>",
        "        <paused>false</paused>",
        "        <weakHashThresholdPct>25</weakHashThresholdPct>",
        "        <markerName>.qmfolder</markerName>",
        "        <copyOwnershipFromParent>false</copyOwnershipFromParent>",
        "        <modTimeWindowS>0</modTimeWindowS>",
        "    </folder>",
    ]
    return "\n".join(lines) + "\n"


def folder_json(i, devs):
    return {
        "id": f"f{i:07d}-abcd", "label": f"Folder number {i} & co",
        "filesystemType": "basic", "path": f"/srv/data/folder-{i}", "type": "sendreceive",
        "devices": [{"deviceID": d, "introducedBy": ""} for d in devs],
        "rescanIntervalS": 3600, "fsWatcherEnabled": True, "fsWatcherDelayS": 10,
        "ignorePerms": False, "autoNormalize": True,
        "minDiskFree": {"value": 1, "unit": "%"},
        "versioning": {"type": "simple", "params": {"cleanoutDays": "0", "keep": "5"}},
        "copiers": 0, "pullerMaxPendingKiB": 0, "hashers": 0, "order": "random",
        "ignoreDelete": False, "scanProgressIntervalS": 0, "pullerPauseS": 0,
        "maxConflicts": -1, "disableSparseFiles": False, "disableTempIndexes": False,
        "paused": False, "weakHashThresholdPct": 25, "markerName": ".qmfolder",
        "copyOwnershipFromParent": False, "modTimeWindowS": 0,
    }


def device_xml(i, d):
    return (f'    <device id="{d}" name="host-{i}" compression="metadata" introducer="false" '
            f'skipIntroductionRemovals="false" introducedBy="">\n'
            f"        <address>tcp://10.{i % 250}.{i // 250 % 250}.1:22000</address>\n"
            f"        <address>dynamic</address>\n"
            "        <paused>false</paused>\n"
            "        <autoAcceptFolders>false</autoAcceptFolders>\n"
            "        <maxSendKbps>0</maxSendKbps>\n"
            "        <maxRecvKbps>0</maxRecvKbps>\n"
            "        <maxRequestKiB>0</maxRequestKiB>\n"
            "    </device>\n")


def device_json(i, d):
    return {"deviceID": d, "name": f"host-{i}", "compression": "metadata",
            "addresses": [f"tcp://10.{i % 250}.{i // 250 % 250}.1:22000", "dynamic"],
            "introducer": False, "skipIntroductionRemovals": False, "introducedBy": "",
            "paused": False, "autoAcceptFolders": False, "maxSendKbps": 0, "maxRecvKbps": 0,
            "maxRequestKiB": 0}


TAIL_XML = """    <gui enabled="true" tls="false" debugging="false">
        <address>127.0.0.1:8384</address>
        <apikey>abcdefghijklmnopqrstuvwxyz012345</apikey>
        <theme>default</theme>
    </gui>
    <options>
        <listenAddress>default</listenAddress>
        <globalAnnounceServer>default</globalAnnounceServer>
        <globalAnnounceEnabled>true</globalAnnounceEnabled>
        <reconnectionIntervalS>60</reconnectionIntervalS>
        <urAccepted>-1</urAccepted>
    </options>
</configuration>
"""
TAIL_JSON = {
    "gui": {"enabled": True, "tls": False, "debugging": False, "address": "127.0.0.1:8384",
            "apiKey": "abcdefghijklmnopqrstuvwxyz012345", "theme": "default"},
    "options": {"listenAddresses": ["default"], "globalAnnounceServers": ["default"],
                "globalAnnounceEnabled": True, "reconnectionIntervalS": 60, "urAccepted": -1},
}


def parse_size(text):
    mult = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(text[:-1]) * mult[text[-1].upper()] if text[-1].upper() in mult else int(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", required=True, help="target size of the XML form, e.g. 1M, 100M")
    ap.add_argument("--out", required=True)
    ap.add_argument("--shape", choices=("default", "small-folders", "shared-folders"),
                    default="default",
                    help="default: each folder shared with three devices, a device per 4 KiB; "
                         "small-folders: many small folders shared with one to three devices, "
                         "fewer devices (a device per 5 KB); shared-folders: each folder "
                         "shared with five to seven devices (six on average)")
    args = ap.parse_args()
    target = parse_size(args.size)
    os.makedirs(args.out, exist_ok=True)
    small = args.shape == "small-folders"
    shared = args.shape == "shared-folders"
    # About one device per four folders; each folder is shared with three
    # (small folders: with one to three, and fewer devices; shared folders:
    # with five to seven).
    ndev = max(4, target // 5000 if small else target // 4096)
    ids = [device_id(i) for i in range(ndev)]
    xml_parts = ['<configuration version="29">\n']
    json_folders, json_devices = [], []
    size = len(xml_parts[0]) + len(TAIL_XML)
    i = 0
    dev_xml = [device_xml(k, d) for k, d in enumerate(ids)]
    size += sum(len(x) for x in dev_xml)
    while size < target:
        sharers = 1 + i % 3 if small else 5 + i % 3 if shared else 3
        devs = [ids[(i * 7 + k) % ndev] for k in range(sharers)]
        part = folder_xml(i, devs)
        xml_parts.append(part)
        json_folders.append(folder_json(i, devs))
        size += len(part)
        i += 1
    xml_parts += dev_xml
    xml_parts.append(TAIL_XML)
    json_devices = [device_json(k, d) for k, d in enumerate(ids)]
    prefix = "config" if args.shape == "default" else f"config-{args.shape}"
    base = os.path.join(args.out, f"{prefix}-{args.size}")
    with open(base + ".xml", "w", encoding="utf-8") as f:
        f.write("".join(xml_parts))
    doc = {"version": 29, "folders": json_folders, "devices": json_devices}
    doc.update(TAIL_JSON)
    with open(base + ".json", "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")
    # The kit times documents at rest: one changed in the last seconds may
    # still be in the middle of a write, and the tool reads it twice.
    settled = time.time() - 3600
    for path in (base + ".xml", base + ".json"):
        os.utime(path, (settled, settled))
    print(f"{base}.xml: {os.path.getsize(base + '.xml')} bytes, {i} folders, {ndev} devices; "
          f"{base}.json: {os.path.getsize(base + '.json')} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
