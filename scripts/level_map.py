#!/usr/bin/env python3
"""Draws the town seen from above with each level's route, and writes the per-level tables of
docs/LEVELS.md, from the scene data itself (assets/scenes), so that both stay true when the town
or a level changes. Run from anywhere: python3 scripts/level_map.py [--check]. It writes
docs/levels_map.svg and rewrites the part of docs/LEVELS.md between the levels markers (with
each level's two pictures from the window, docs/levels/level_N_start.png and _task.png, where
scripts/level_pictures has made them); with --check it writes nothing and exits 1 when either
would change."""

import copy
import math
import pathlib
import sys

import yaml

ROOT = pathlib.Path(__file__).resolve().parent.parent
SCENES = ROOT / "assets" / "scenes"
PREFABS = SCENES / "prefabs"
DOC = ROOT / "docs" / "LEVELS.md"
SVG = ROOT / "docs" / "levels_map.svg"
# Each level's two pictures from the game in the window (scripts/level_pictures).
PICTURES = ROOT / "docs" / "levels"
BEGIN, END = "<!-- levels:begin -->", "<!-- levels:end -->"

# The mission components that make an object a point of a level's chain, with the kind shown.
KINDS = [
    ("HelpController", "help pages"),
    ("ParkingHandler", "parking bay"),
    ("LevelHandler", "scripted step"),
    ("CarControls", "vehicle point"),
    ("AnimHandler", "animation point"),
    ("LevelCompleteonTrigger", "success zone"),
    ("LevelfailOnTrigger", "failure zone"),
    ("CollisionAndTriggerHandler", "forwarder"),
    ("CheckList_ItemsPickup", "item"),
    ("vPickupItem", "item"),
    ("CollectItem", "star"),
    ("StoryController", "story dialogue"),
    ("VideoRecordingLevelController", "video recording"),
    ("BarrierController", "road barrier"),
    ("Door", "door"),
    ("GateController", "gate"),
    ("MoveObjectController", "look-at cabinet"),
]
# Kinds that are not on the player's way (drawn, not joined into the route).
ASIDE = {"failure zone", "road barrier", "door", "gate", "look-at cabinet"}
# Kinds played on screen, not at a place.
ON_SCREEN = {"help pages", "story dialogue", "video recording"}
COLOURS = ["#E8453C", "#3F7F99", "#2E9E6A", "#8C4A5E", "#FF8A3D", "#5B3F8C", "#D94F70",
           "#1F6FB2", "#7A4B2A", "#008C8C", "#B8860B", "#6C8EF2", "#C71585", "#2F4F4F",
           "#FF5A6E"]


def load(path):
    with open(path, encoding="utf-8") as f:
        return yaml.safe_load(f)


def merge_components(base, changes):
    out = [dict(c) for c in base]
    for c in changes or []:
        same = next((b for b in out if b.get("class") == c.get("class")), None)
        if same is None:
            out.append(dict(c))
        else:
            same.update(c)
    return out


def apply_changes(node, changes):
    for key in ("name", "tag", "layer", "active", "position", "rotation", "scale"):
        if key in changes:
            node[key] = changes[key]
    if "components" in changes:
        node["components"] = merge_components(node.get("components", []), changes["components"])
    if "children" in changes:
        node["children"] = node.get("children", []) + list(changes["children"])


def expand(node):
    """An object with its prefab (and the prefab's own prefab) applied, children expanded."""
    if "prefab" in node:
        base = expand(copy.deepcopy(load(PREFABS / (node["prefab"] + ".yaml"))))
        apply_changes(base, node)
        base["children"] = [expand(c) for c in base.get("children", [])]
        for path, changes in (node.get("overrides") or {}).items():
            target = base
            for part in path.split("/"):
                target = next(c for c in target.get("children", []) if c.get("name") == part)
            apply_changes(target, changes)
            target["children"] = [expand(c) for c in target.get("children", [])]
        return base
    node = dict(node)
    node["children"] = [expand(c) for c in node.get("children", [])]
    return node


def walk(node, parent=(0.0, 0.0, 0.0, 1.0, 1.0), path=""):
    """Yields (path, node, x, z, yaw, sx, sz) in world space, seen from above."""
    px, pz, pyaw, psx, psz = parent
    lx, _, lz = (node.get("position") or [0, 0, 0])[:3]
    rot = node.get("rotation") or [0, 0, 0]
    yaw = rot[1] if len(rot) == 3 else 0
    scale = node.get("scale") or [1, 1, 1]
    a = math.radians(pyaw)
    x = px + (lx * psx) * math.cos(a) + (lz * psz) * math.sin(a)
    z = pz - (lx * psx) * math.sin(a) + (lz * psz) * math.cos(a)
    here = (x, z, pyaw + yaw, psx * scale[0], psz * scale[2])
    name = path + "/" + node.get("name", "") if path else node.get("name", "")
    yield name, node, *here
    for c in node.get("children", []):
        yield from walk(c, here, name)


def component(node, cls):
    return next((c for c in node.get("components", []) if c.get("class") == cls), None)


def kind_of(node):
    for cls, kind in KINDS:
        if component(node, cls) is not None:
            return kind
    return None


def gameplay_levels():
    scene = load(SCENES / "Gameplay.yaml")
    gm = next(o for o in scene["objects"] if o.get("name") == "GameManager")
    return component(gm, "GameManager")["levelsInfo"]


def level_points(n):
    root = expand({"prefab": f"levels/Level{n}"})
    start, points = None, []
    for path, node, x, z, *_ in walk(root):
        if path.endswith("/StartPoint"):
            start = (x, z)
        kind = kind_of(node)
        if kind:
            points.append((path.split("/", 1)[1], kind, x, z))
    return start, points


def town_shapes():
    town = expand({"prefab": "town/Town"})
    shapes, waypoints = [], []
    for path, node, x, z, yaw, sx, sz in walk(town):
        if "/Roads/" in path and path.count("/") == 3:
            waypoints.append((x, z))
        mesh = component(node, "MeshShape")
        if not mesh or component(node, "MeshVisual") is None:
            continue
        size = mesh.get("size", [1, 1, 1])
        colour = mesh.get("color", "#E8DCCB")[:7]
        shapes.append((x, z, size[0] * sx, size[2] * sz, yaw, colour, mesh.get("shape", "Box")))
    return shapes, waypoints


def svg(levels):
    shapes, waypoints = town_shapes()
    x0, x1, z0, z1 = -110, 130, -40, 118
    k = 5  # pixels per metre

    def px(x):
        return (x - x0) * k

    def pz(z):
        return (z1 - z) * k

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{(x1 - x0) * k}" '
           f'height="{(z1 - z0) * k + 140}" font-family="sans-serif" font-size="12">',
           f'<rect width="100%" height="100%" fill="#8DBF6A"/>']
    # Larger shapes first, so that what stands on a surface is drawn over it.
    for x, z, w, d, yaw, colour, shape in sorted(shapes, key=lambda s: -s[2] * s[3]):
        if shape in ("Cylinder", "Sphere"):
            out.append(f'<ellipse cx="{px(x):.1f}" cy="{pz(z):.1f}" rx="{w * k / 2:.1f}" '
                       f'ry="{d * k / 2:.1f}" fill="{colour}"/>')
        else:
            out.append(f'<rect x="{px(x) - w * k / 2:.1f}" y="{pz(z) - d * k / 2:.1f}" '
                       f'width="{w * k:.1f}" height="{d * k:.1f}" fill="{colour}" '
                       f'transform="rotate({yaw:.0f} {px(x):.1f} {pz(z):.1f})"/>')
    for x, z in waypoints:
        out.append(f'<circle cx="{px(x):.1f}" cy="{pz(z):.1f}" r="3" fill="#FFFFFF"/>')
    for n, (start, points) in enumerate(levels):
        colour = COLOURS[n % len(COLOURS)]
        route = [start] + [(x, z) for _, kind, x, z in points
                           if kind not in ASIDE and kind not in ON_SCREEN]
        d = " ".join(f"{px(x):.1f},{pz(z):.1f}" for x, z in route)
        out.append(f'<polyline points="{d}" fill="none" stroke="{colour}" stroke-width="2.5" '
                   f'stroke-opacity="0.85" stroke-dasharray="8 3"/>')
        out.append(f'<circle cx="{px(start[0]):.1f}" cy="{pz(start[1]):.1f}" r="5" '
                   f'fill="{colour}"/>')
        out.append(f'<text x="{px(start[0]) + 6:.1f}" y="{pz(start[1]) - 6:.1f}" '
                   f'fill="{colour}" font-weight="bold">L{n}</text>')
        for _, kind, x, z in points:
            if kind in ON_SCREEN:
                continue
            mark = "#000000" if kind in ASIDE else colour
            out.append(f'<rect x="{px(x) - 3:.1f}" y="{pz(z) - 3:.1f}" width="6" height="6" '
                       f'fill="{mark}"/>')
    y = (z1 - z0) * k + 20
    for n in range(len(levels)):
        colour = COLOURS[n % len(COLOURS)]
        cx = 20 + (n % 5) * 230
        cy = y + (n // 5) * 36
        out.append(f'<line x1="{cx}" y1="{cy}" x2="{cx + 30}" y2="{cy}" stroke="{colour}" '
                   f'stroke-width="3" stroke-dasharray="8 3"/>')
        out.append(f'<text x="{cx + 36}" y="{cy + 4}">Level {n}</text>')
    out.append(f'<text x="20" y="{y + 116}">North is up. White dots: road waypoints. Squares: '
               f'the level\'s points (black: beside the way: failure zones, barrier, door, gate, '
               f'help, cabinet).</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def tables(infos, levels):
    lines = []
    for n, (info, (start, points)) in enumerate(zip(infos, levels)):
        t = info["levelTime"] / 60
        mode = "on foot" if info.get("isCharacterLevel") else "driving"
        lines.append(f"### Level {n} ({mode}, {int(t // 60):02d}:{int(t % 60):02d})")
        lines.append("")
        lines.append(f"Objective: \"{info.get('ObjectiveText', '')}\". Start at "
                     f"({start[0]:.0f}, {start[1]:.0f}).")
        lines.append("")
        start_png, task_png = f"level_{n}_start.png", f"level_{n}_task.png"
        if (PICTURES / start_png).exists() and (PICTURES / task_png).exists():
            lines.append("| At the start | In the middle of its task |")
            lines.append("|---|---|")
            lines.append(f"| ![Level {n} at its start](levels/{start_png}) "
                         f"| ![Level {n} in the middle of its task](levels/{task_png}) |")
            lines.append("")
        lines.append("| Point | Kind | Where (x, z) |")
        lines.append("|---|---|---|")
        for path, kind, x, z in points:
            where = "on screen" if kind in ON_SCREEN else f"({x:.0f}, {z:.0f})"
            lines.append(f"| {path} | {kind} | {where} |")
        lines.append("")
    return "\n".join(lines)


def main():
    check = "--check" in sys.argv[1:]
    infos = gameplay_levels()
    levels = [level_points(n) for n in range(len(infos))]
    picture = svg(levels)
    doc = DOC.read_text(encoding="utf-8")
    a, b = doc.index(BEGIN) + len(BEGIN), doc.index(END)
    new_doc = doc[:a] + "\n" + tables(infos, levels) + doc[b:]
    old_svg = SVG.read_text(encoding="utf-8") if SVG.exists() else ""
    if check:
        stale = [p.name for p, old, new in ((DOC, doc, new_doc), (SVG, old_svg, picture))
                 if old != new]
        if stale:
            print("out of date, run scripts/level_map.py: " + ", ".join(stale))
            return 1
        return 0
    DOC.write_text(new_doc, encoding="utf-8")
    SVG.write_text(picture, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
