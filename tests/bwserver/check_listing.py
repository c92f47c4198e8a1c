#!/usr/bin/python3
"""check_listing.py LISTING.json ITEMS.json

Compares the output of `bw list items` with the plain items the test server
encrypted: every item by name, its type, notes, custom fields and every value
of its login / card / identity / secure note, URIs included. Prints each
difference and exits 1 if there is any. (A value the fixture gives as null
must be absent or null in the listing: the CLI omits null keys.)
"""
import json
import sys

SECTIONS = ("login", "card", "identity", "secureNote")


def section_differences(where, expected, got):
    problems = []
    for key, value in expected.items():
        if key == "uris":
            wanted = [entry["uri"] for entry in value]
            found = [entry.get("uri") for entry in got.get("uris") or []]
            if wanted != found:
                problems.append(f"{where}.uris: expected {wanted}, got {found}")
        elif got.get(key) != value:
            problems.append(f"{where}.{key}: expected {value!r}, got {got.get(key)!r}")
    return problems


def fields_of(item):
    return [(field["name"], field.get("value"), field.get("type", 0)) for field in item.get("fields") or []]


def item_differences(expected, got):
    name = expected["name"]
    problems = []
    for key in ("type", "notes"):
        if got.get(key) != expected.get(key):
            problems.append(f"{name!r}.{key}: expected {expected.get(key)!r}, got {got.get(key)!r}")
    if fields_of(got) != fields_of(expected):
        problems.append(f"{name!r}.fields: expected {fields_of(expected)}, got {fields_of(got)}")
    for section in SECTIONS:
        if section in expected:
            problems += section_differences(f"{name!r}.{section}", expected[section], got.get(section) or {})
    return problems


def differences(listed, fixture):
    by_name = {item.get("name"): item for item in listed}
    problems = []
    if sorted(by_name) != sorted(item["name"] for item in fixture) or len(listed) != len(fixture):
        problems.append(f"items: expected {sorted(item['name'] for item in fixture)}, "
                        f"got {[item.get('name') for item in listed]}")
    for expected in fixture:
        if expected["name"] in by_name:
            problems += item_differences(expected, by_name[expected["name"]])
    return problems


def main(listing_path, items_path):
    with open(listing_path, encoding="utf-8") as listing, open(items_path, encoding="utf-8") as items:
        problems = differences(json.load(listing), json.load(items))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
