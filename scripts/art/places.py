"""The town's places (assets/models/places/NAME.glb): the buildings and the furniture of each
place in docs/LEVELS.md, sized to the boxes and colliders the town prefab already gives them so
a model never changes where she can walk or drive.

A building's footprint (width along X, depth, height) is the town block's scale; its front, the
side its door opens on, faces the model's front (glTF +Z). Doors that the game swings by code are
separate models (props.py) with their hinge at the origin. Run by ./scripts/make_art.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as c  # noqa: E402

# In Blender the front is -Y: a wall's outer face at the front is at y = -depth / 2. The engine
# reads glTF with X mirrored (a model's left stays its left), so models laid out in the town's
# own frame (a garden, a shop's inside) put town (x, z) at Blender (-x, -z): placed unturned at
# the town object's position they sit on its boxes.


def M(name, color, **kw):
    return c.material(name, color, **kw)


def windows(prefix, w, d, h, floors, per_floor, glass, frame, front_only=False, skip_door=False,
            y0=1.2):
    """Rows of windows on the front and the two sides."""
    parts = []
    step_h = (h - 1.0) / floors
    for f in range(floors):
        z = y0 + f * step_h + 0.2
        for i in range(per_floor):
            x = -w / 2 + (i + 0.5) * w / per_floor
            if skip_door and f == 0 and abs(x) < 1.2:
                continue
            parts.append(c.box("%sWinF%d%d" % (prefix, f, i), (w / per_floor * 0.55, 0.08, 0.9),
                               (x, -d / 2 - 0.02, z + 0.45), glass))
            parts.append(c.box("%sSillF%d%d" % (prefix, f, i), (w / per_floor * 0.62, 0.14, 0.08),
                               (x, -d / 2 - 0.05, z - 0.02), frame))
        if front_only:
            continue
        sides = max(1, int(d / 3))
        for i in range(sides):
            y = -d / 2 + (i + 0.5) * d / sides
            for sx in (-1, 1):
                parts.append(c.box("%sWinS%d%d%d" % (prefix, f, i, sx), (0.08, d / sides * 0.5, 0.9),
                                   (sx * (w / 2 + 0.02), y, z + 0.45), glass))
    return parts


def pitched_roof(name, w, d, h, mat, overhang=0.4, rise=2.2):
    """A gable roof along X over a block of height h: two sloped slabs."""
    half = d / 2 + overhang
    slope = math.atan2(rise, half)
    length = math.hypot(half, rise)
    parts = []
    for sy in (-1, 1):
        parts.append(c.box(name + ("N" if sy < 0 else "S"), (w + overhang * 2, length, 0.16),
                           (0, sy * half / 2, h + rise / 2), mat,
                           rot=(math.degrees(slope) * -sy, 0, 0)))
    # The gable ends: triangles as thin wedges (a box squashed at the top reads well enough).
    return parts


def gable(name, w, d, h, mat, rise=2.2):
    """The two triangular wall ends under a gable roof."""
    tri = [(-d / 2, 0), (d / 2, 0), (0, rise)]
    return [c.prism(name + ("E" if sx > 0 else "W"), tri, 0.2, (sx * (w / 2 - 0.1), 0, h), mat)
            for sx in (-1, 1)]


def sign(name, w, h, at, board, mark=None):
    parts = [c.box(name + "Board", (w, 0.12, h), at, board, bevel=0.03)]
    if mark is not None:
        parts += mark
    return parts


def Home():
    w, h, d = 12, 7, 10
    wall = M("Walls", "#F3E6D3")
    roof = M("Roof", "#B5523B", roughness=0.8)
    trim = M("Trim", "#FFFFFF")
    glass = M("Window", "#8FC3E0", roughness=0.1)
    step = M("Step", "#BDB6AA")
    parts = [c.box("Block", (w, d, h - 2.2), (0, 0, (h - 2.2) / 2), wall),
             c.box("Plinth", (w + 0.2, d + 0.2, 0.4), (0, 0, 0.2), step)]
    parts += pitched_roof("Roof", w, d, h - 2.2, roof)
    parts += gable("Gable", w, d, h - 2.2, wall)
    parts += [c.box("Chimney", (0.8, 0.8, 1.8), (3.5, 1.5, h - 0.2), M("Brick", "#9C4A3A")),
              c.box("Porch", (2.6, 1.2, 0.2), (0, -d / 2 - 0.6, 0.1), step),
              c.box("PorchRoof", (2.8, 1.4, 0.12), (0, -d / 2 - 0.6, 2.7), trim),
              c.box("DoorFrame", (1.7, 0.1, 2.45), (0, -d / 2 - 0.03, 1.22), trim)]
    parts += windows("H", w, d, h - 2.2, 2, 4, glass, trim, skip_door=True)
    c.group("Home", parts)
    c.export("places/Home.glb")


def Garden():
    """The home's front garden: hedges (on the town's hedge boxes), the flower beds with roses
    and tulips, a path and the letterbox."""
    hedge = M("Hedge", "#3E7A3A", roughness=0.9)
    soil = M("Soil", "#6B4A2F", roughness=1.0)
    rose = M("Rose", "#D94F70")
    tulip = M("Tulip", "#FFD45A")
    leaf = M("Leaf", "#4E9A3E")
    path = M("Path", "#D8CFC0")
    parts = []
    # Hedges as rows of rounded bushes over the town's boxes (x: garden-local).
    for name, x0, x1, y0, y1 in (("HedgeW", -7, -2, 12, 12), ("HedgeE", 2, 7, 12, 12),
                                 ("HedgeSW", -7, -7, 12, 21), ("HedgeSE", 7, 7, 12, 21)):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) / 0.9) + 1
        for i in range(n):
            f = i / max(1, n - 1)
            parts.append(c.sphere(name + str(i), 0.55, (x0 + (x1 - x0) * f, y0 + (y1 - y0) * f,
                                                      0.55), hedge, scale=(1, 1, 0.95),
                                  segments=8, rings=5))
    parts.append(c.box("Path", (1.6, 8.6, 0.03), (0, 16.5, 0.015), path))
    for bed, x, petal in (("Roses", 4, rose), ("Tulips", -4, tulip)):
        parts.append(c.box(bed + "Soil", (3, 2, 0.2), (x, 16, 0.1), soil))
        for i in range(5):
            for j in range(3):
                px, py = x - 1.1 + i * 0.55, 15.4 + j * 0.6
                parts.append(c.cylinder(bed + "Stem%d%d" % (i, j), 0.02, 0.4, (px, py, 0.4), leaf,
                                        segments=4))
                if petal is rose:
                    parts.append(c.sphere(bed + "Bloom%d%d" % (i, j), 0.09, (px, py, 0.62), petal,
                                          segments=6, rings=4))
                else:
                    parts.append(c.cone(bed + "Bloom%d%d" % (i, j), 0.08, 0.16, (px, py, 0.66),
                                        petal, rot=(180, 0, 0), segments=6))
    # The neighbour's letterbox by the drive (garden-local x 10.5, z -15).
    post = M("Post", "#6B4A2F")
    box_m = M("Letterbox", "#E8453C")
    parts += [c.box("LetterboxPost", (0.1, 0.1, 1.1), (-10.5, 15, 0.55), post),
              c.box("Letterbox", (0.3, 0.45, 0.3), (-10.5, 15, 1.2), box_m, bevel=0.04)]
    c.group("Garden", parts)
    c.export("places/Garden.glb")


def LivingRoom():
    """The living room's walls (on the town's wall boxes), floor rug, sofa, lamp and pictures;
    the cabinet with its drawers and the cushions are props."""
    wall = M("Wallpaper", "#F7E1E8")
    skirting = M("Skirting", "#FFFFFF")
    rug = M("Rug", "#6C8EF2")
    sofa = M("Sofa", "#6C8EF2", roughness=0.9)
    sofa_dark = M("SofaBase", "#4B66B8", roughness=0.9)
    wood = M("Wood", "#8C5A3C")
    frame = M("PictureFrame", "#C9A227")
    pic = M("Picture", "#9AD1C8")
    parts = [c.box("BackWall", (12, 0.3, 3), (0, 6, 1.5), wall),
             c.box("WestWall", (0.3, 12, 3), (-6, 0, 1.5), wall),
             c.box("EastWall", (0.3, 12, 3), (6, 0, 1.5), wall),
             c.box("FrontWallW", (5, 0.3, 3), (-3.5, -6, 1.5), wall),
             c.box("FrontWallE", (5, 0.3, 3), (3.5, -6, 1.5), wall),
             c.box("Lintel", (2, 0.3, 0.5), (0, -6, 2.75), wall),
             c.box("SkirtingBack", (11.7, 0.34, 0.12), (0, 6, 0.06), skirting),
             c.box("Rug", (4, 3, 0.02), (-0.5, -1, 0.05), rug),
             # The sofa over the town's sofa box (2.2 x 0.8 x 4 at x 3.5, z 1 -> -3.5, -1).
             c.box("SofaSeat", (2.2, 4, 0.45), (-3.5, -1, 0.25), sofa_dark, bevel=0.06),
             c.box("SofaCushion", (1.6, 3.6, 0.2), (-3.3, -1, 0.56), sofa, bevel=0.06),
             c.box("SofaBack", (0.45, 4, 0.7), (-4.4, -1, 0.8), sofa, bevel=0.08),
             c.box("SofaArmN", (2.2, 0.35, 0.6), (-3.5, -2.85, 0.6), sofa, bevel=0.08),
             c.box("SofaArmS", (2.2, 0.35, 0.6), (-3.5, 0.85, 0.6), sofa, bevel=0.08),
             c.box("CoffeeTable", (1.0, 1.6, 0.06), (-1.4, -1, 0.45), wood),
             c.cylinder("LampPole", 0.03, 1.6, (5.2, 5.2, 0.8), M("Metal", "#888890"), segments=6),
             c.cone("LampShade", 0.3, 0.4, (5.2, 5.2, 1.7), M("Shade", "#FFF2C8",
                                                                 emission="#FFE8A0"), segments=10),
             c.box("PictureFrame", (1.4, 0.06, 1.0), (0, 5.82, 1.8), frame),
             c.box("Picture", (1.2, 0.07, 0.8), (0, 5.8, 1.8), pic)]
    for i in range(4):
        parts.append(c.cylinder("TableLeg%d" % i, 0.03, 0.42, (-1.4 + (i % 2 - 0.5) * 0.8,
                                                               -1 + (i // 2 - 0.5) * 1.4, 0.21),
                                wood, segments=4))
    c.group("LivingRoom", parts)
    c.export("places/LivingRoom.glb")


def Garage():
    w, h, d = 16, 6, 10
    wall = M("Walls", "#C9C1B5")
    roof = M("Roof", "#5E5A55")
    door = M("RollerDoor", "#8A8F99", metallic=0.5, roughness=0.4)
    stripe = M("Stripe", "#FFD45A")
    sign_m = M("SignBoard", "#2A6FB5")
    white = M("White", "#FFFFFF")
    parts = [c.box("Block", (w, d, h), (0, 0, h / 2), wall),
             c.box("Roof", (w + 0.4, d + 0.4, 0.3), (0, 0, h + 0.15), roof)]
    for i, x in enumerate((-4, 4)):
        parts.append(c.box("Door%d" % i, (5, 0.1, 4), (x, -d / 2 - 0.03, 2), door))
        for k in range(8):
            parts.append(c.box("Slat%d%d" % (i, k), (5, 0.12, 0.04), (x, -d / 2 - 0.05,
                                                                     0.3 + k * 0.48), roof))
    parts += [c.box("Stripe", (w, 0.12, 0.3), (0, -d / 2 - 0.04, 4.5), stripe)]
    # A sign with a spanner: a bar with a ring at each end.
    parts += sign("Sign", 5, 1.0, (0, -d / 2 - 0.1, 5.3), sign_m, [
        c.box("SpannerBar", (2.2, 0.05, 0.22), (0, -d / 2 - 0.18, 5.3), white, rot=(0, 20, 0)),
        c.cylinder("SpannerEndL", 0.28, 0.05, (-1.1, -d / 2 - 0.18, 5.0), white, rot=(90, 0, 0)),
        c.cylinder("SpannerEndR", 0.28, 0.05, (1.1, -d / 2 - 0.18, 5.6), white, rot=(90, 0, 0))])
    # Tyres stacked by the wall, an oil drum.
    for i in range(3):
        parts.append(c.cylinder("TyreStack%d" % i, 0.4, 0.22, (-7.3, -d / 2 - 0.6, 0.11 + i * 0.23),
                                M("Rubber", "#26262B"), segments=12))
    parts.append(c.cylinder("Drum", 0.35, 1.0, (7.2, -d / 2 - 0.6, 0.5), M("Drum", "#2E9E6A"),
                            segments=10))
    c.group("Garage", parts)
    c.export("places/Garage.glb")


def Office():
    w, h, d = 14, 24, 12
    wall = M("Walls", "#B8C4D6")
    roof = M("Roof", "#4B5566")
    glass = M("Glazing", "#6FA8D6", roughness=0.1, metallic=0.3)
    band = M("Bands", "#E9EEF5")
    parts = [c.box("Core", (w, d, h), (0, 0, h / 2), wall),
             c.box("Roof", (w + 0.3, d + 0.3, 0.4), (0, 0, h + 0.2), roof),
             c.box("Plant", (3, 3, 1.6), (2, 1, h + 1.2), roof)]
    for f in range(7):
        z = 2.2 + f * 3.1
        parts += [c.box("GlassF%d" % f, (w + 0.06, d + 0.06, 1.7), (0, 0, z + 0.9), glass),
                  c.box("BandF%d" % f, (w + 0.1, d + 0.1, 0.25), (0, 0, z - 0.15), band)]
    parts += [c.box("Entrance", (4, 1.6, 0.3), (0, -d / 2 - 0.8, 3), band),
              c.box("EntranceGlass", (3.2, 0.1, 2.4), (0, -d / 2 - 0.05, 1.2), glass)]
    c.group("Office", parts)
    c.export("places/Office.glb")


def CarPark():
    """The office car park's painted bays (lines across the front of the office)."""
    paint = M("BayPaint", "#FFFFFF", roughness=0.5)
    parts = []
    for i in range(8):
        x = -14 + i * 4
        parts.append(c.box("Line%d" % i, (0.15, 5, 0.01), (x, 2, 0.006), paint))
    parts.append(c.box("BackLine", (28.2, 0.15, 0.01), (0, 4.5, 0.006), paint))
    c.group("CarPark", parts)
    c.export("places/CarPark.glb")


def PetrolStation():
    """The canopy on its two pillars, the pumps on their island and the kiosk's dress (the
    canopy 14 x 9 at 5 m, pillars at x +-6.5, the pump island at x 2, as the town's boxes)."""
    red = M("Canopy", "#E8453C")
    white = M("White", "#FFFFFF")
    pump = M("Pump", "#2E9E6A")
    dark = M("Dark", "#2E2E36")
    screen = M("Screen", "#BFE8FF", emission="#6FD0FF")
    kerb = M("Island", "#BDB6AA")
    parts = [c.box("Canopy", (14, 9, 0.4), (0, 0, 5), red),
             c.box("CanopyStripe", (14.05, 9.05, 0.12), (0, 0, 4.78), white),
             c.box("CanopyLights", (10, 6, 0.04), (0, 0, 4.78), M("Lamp", "#FFFBE8",
                                                                      emission="#FFF6D0")),
             c.box("PillarW", (0.4, 0.4, 5), (-6.5, 0, 2.5), white),
             c.box("PillarE", (0.4, 0.4, 5), (6.5, 0, 2.5), white),
             c.box("Island", (1.4, 4.6, 0.2), (-2, 0, 0.1), kerb)]
    for i, y in enumerate((-1.1, 1.1)):
        parts += [c.box("Pump%d" % i, (0.8, 1.0, 1.4), (-2, y, 0.9), pump, bevel=0.05),
                  c.box("PumpTop%d" % i, (0.9, 1.1, 0.2), (-2, y, 1.7), white),
                  c.box("PumpScreen%d" % i, (0.05, 0.5, 0.3), (-2.42, y, 1.25), screen),
                  c.box("Hose%d" % i, (0.06, 0.06, 0.8), (-2.45, y + 0.35, 0.9), dark)]
    # The price sign on a pole by the road.
    parts += [c.box("SignPole", (0.25, 0.25, 5), (9, -5.5, 2.5), dark),
              c.box("PriceSign", (2, 0.2, 1.6), (9, -5.5, 5.4), red, bevel=0.05),
              c.box("PriceBand", (1.7, 0.22, 0.3), (9, -5.5, 5.1), white),
              c.box("PriceBand2", (1.7, 0.22, 0.3), (9, -5.5, 5.7), white)]
    c.group("PetrolStation", parts)
    c.export("places/PetrolStation.glb")


def PetrolKiosk():
    w, h, d = 10, 4, 6
    parts = [c.box("Block", (w, d, h), (0, 0, h / 2), M("Walls", "#FFF2DE")),
             c.box("Roof", (w + 0.4, d + 0.4, 0.4), (0, 0, h + 0.2), M("Roof", "#E8453C")),
             c.box("Shopfront", (6, 0.08, 2.2), (0, -d / 2 - 0.02, 1.4), M("Glass", "#8FC3E0",
                                                                          roughness=0.1))]
    c.group("PetrolKiosk", parts)
    c.export("places/PetrolKiosk.glb")


def shop(name, w, h, d, wall_c, roof_c, awning_c, mark_parts_fn, door=True):
    wall = M("Walls", wall_c)
    roof = M("Roof", roof_c)
    awning = M("Awning", awning_c)
    white = M("AwningStripe", "#FFFFFF")
    glass = M("Window", "#8FC3E0", roughness=0.1)
    frame = M("Frame", "#FFFFFF")
    board = M("SignBoard", "#FFF8EC")
    parts = [c.box("Block", (w, d, h), (0, 0, h / 2), wall),
             c.box("Roof", (w + 0.4, d + 0.4, 0.3), (0, 0, h + 0.15), roof),
             c.box("Cornice", (w + 0.2, d + 0.2, 0.2), (0, 0, h - 0.1), frame)]
    # Striped awning over the shop front, sloping out.
    n = 8
    for i in range(n):
        parts.append(c.box("Awning%d" % i, (w * 0.8 / n, 1.6, 0.06),
                           (-w * 0.4 + (i + 0.5) * w * 0.8 / n, -d / 2 - 0.75, 3.0),
                           awning if i % 2 == 0 else white, rot=(-18, 0, 0)))
    for sx in (-1, 1):  # display windows either side of the door
        parts += [c.box("Display%d" % sx, (w * 0.28, 0.08, 1.6), (sx * w * 0.27, -d / 2 - 0.02, 1.5),
                        glass),
                  c.box("DisplaySill%d" % sx, (w * 0.3, 0.2, 0.1), (sx * w * 0.27, -d / 2 - 0.08,
                                                                    0.65), frame)]
    parts += sign("Sign", w * 0.5, 0.8, (0, -d / 2 - 0.1, h - 0.7), board, mark_parts_fn(-d / 2 - 0.18,
                                                                                     h - 0.7))
    c.group(name, parts)
    c.export("places/%s.glb" % name)


def Bakery():
    crust = M("Loaf", "#C68642")

    def mark(y, z):  # a loaf with three cuts
        return [c.sphere("SignLoaf", 0.42, (0, y, z), crust, scale=(1.6, 0.3, 0.7), segments=10),
                c.box("Cut0", (0.05, 0.05, 0.3), (-0.3, y - 0.1, z + 0.05), M("Cut", "#F3D9A6"),
                      rot=(0, 30, 0)),
                c.box("Cut1", (0.05, 0.05, 0.3), (0, y - 0.1, z + 0.05), M("Cut", "#F3D9A6"),
                      rot=(0, 30, 0)),
                c.box("Cut2", (0.05, 0.05, 0.3), (0.3, y - 0.1, z + 0.05), M("Cut", "#F3D9A6"),
                      rot=(0, 30, 0))]
    shop("Bakery", 10, 5, 8, "#F7D9A8", "#7A4B2A", "#D9774A", mark)


def Cafe():
    cup = M("Cup", "#FFFFFF")
    coffee = M("Coffee", "#6B3E26")

    def mark(y, z):
        return [c.cylinder("SignCup", 0.3, 0.5, (0, y, z), cup, rot=(90, 0, 0), segments=10,
                           radius2=0.24),
                c.box("SignCoffee", (0.5, 0.05, 0.12), (0, y - 0.26, z + 0.18), coffee),
                c.box("SignSteam", (0.06, 0.05, 0.3), (0.05, y - 0.26, z + 0.5), cup)]
    shop("Cafe", 8, 4, 8, "#F2C6C2", "#8C4A5E", "#8C4A5E", mark)


def CafeTerrace():
    """Tables, chairs and umbrellas on the terrace (8 x 6); the table over the town's box at
    terrace-local x 2 keeps its place."""
    wood = M("Wood", "#A0703E")
    white = M("White", "#FFFFFF")
    umb = M("Umbrella", "#E8453C")
    parts = []
    for i, (x, y) in enumerate(((2, 0), (-2, 0), (-2, 1.8), (2, -1.8))):
        parts += [c.cylinder("Top%d" % i, 0.5, 0.06, (x, y, 0.78), white, segments=12),
                  c.cylinder("Leg%d" % i, 0.05, 0.78, (x, y, 0.39), wood, segments=6),
                  c.cylinder("Pole%d" % i, 0.03, 2.4, (x, y, 1.2), wood, segments=6),
                  c.cone("Umbrella%d" % i, 1.2, 0.5, (x, y, 2.45), umb if i % 2 == 0 else white,
                         segments=8)]
        for k, (dx, dy) in enumerate(((0.75, 0), (-0.75, 0))):
            parts += [c.box("Seat%d%d" % (i, k), (0.4, 0.4, 0.05), (x + dx, y + dy, 0.45), wood),
                      c.box("Back%d%d" % (i, k), (0.05, 0.4, 0.45),
                            (x + dx * 1.27, y + dy, 0.7), wood)]
    c.group("CafeTerrace", parts)
    c.export("places/CafeTerrace.glb")


def Supermarket():
    """The supermarket's walls, sign, shelves with goods and the checkout, over the town's boxes
    (24 x 16, open above; shelves at x +-6 and z 5; the checkout at (5, -5.5))."""
    wall = M("Walls", "#D6EEF2")
    front = M("Front", "#3F7F99")
    shelf = M("Shelf", "#F2C6C2")
    metal = M("Metal", "#C9CCD6", metallic=0.6, roughness=0.4)
    belt = M("Belt", "#2E2E36")
    sign_m = M("SignBoard", "#E8453C")
    white = M("White", "#FFFFFF")
    goods = [M("Goods%d" % i, col) for i, col in enumerate(
        ("#FFD45A", "#6C8EF2", "#2E9E6A", "#E8453C", "#F28DB2", "#FFFFFF", "#E0A458"))]
    parts = [c.box("BackWall", (24, 0.3, 4), (0, -8, 2), wall),
             c.box("WestWall", (0.3, 16, 4), (-12, 0, 2), wall),
             c.box("EastWall", (0.3, 16, 4), (12, 0, 2), wall),
             c.box("FrontW", (10, 0.3, 4), (-7, 8, 2), front),
             c.box("FrontE", (10, 0.3, 4), (7, 8, 2), front),
             c.box("SignBoard", (8, 0.3, 1.2), (0, 8.2, 4.4), sign_m),
             c.box("Checkout", (3, 1.2, 1), (-5, 5.5, 0.5), front),
             c.box("CheckoutBelt", (2.6, 0.5, 0.04), (-5, 5.5, 1.02), belt),
             c.box("Till", (0.5, 0.4, 0.35), (-6.2, 5.3, 1.2), white)]
    # The sign's letters as blocks (a cart shape): basket, handle, wheels.
    parts += [c.box("SignCart", (1.4, 0.1, 0.6), (-2.6, 8.4, 4.45), white),
              c.box("SignHandle", (0.6, 0.1, 0.1), (-1.7, 8.4, 4.8), white),
              c.cylinder("SignWheel0", 0.12, 0.1, (-3.0, 8.4, 4.0), white, rot=(90, 0, 0)),
              c.cylinder("SignWheel1", 0.12, 0.1, (-2.2, 8.4, 4.0), white, rot=(90, 0, 0))]
    for k in range(3):
        parts.append(c.box("SignBar%d" % k, (3.0, 0.1, 0.16), (1.6, 8.4, 4.1 + k * 0.3), white))
    # The shelves: sides, boards and rows of goods (y = -z of the town).
    for name, x, y, sx, sy in (("W", 6, 0, 1.2, 8), ("E", -6, 0, 1.2, 8), ("B", 0, -5, 8, 1.2)):
        parts.append(c.box("Shelf" + name, (sx, sy, 0.1), (x, y, 0.05), shelf))
        for lvl in range(3):
            z = 0.45 + lvl * 0.6
            parts.append(c.box("Board%s%d" % (name, lvl), (sx, sy, 0.04), (x, y, z - 0.02), metal))
            count = int(max(sx, sy) / 0.5)
            for i in range(count):
                f = (i + 0.5) / count
                px = x - sx / 2 + f * sx if sx > sy else x
                py = y - sy / 2 + f * sy if sy > sx else y
                g = goods[(i + lvl * 3 + len(name)) % len(goods)]
                if (i + lvl) % 3 == 0:
                    parts.append(c.cylinder("Can%s%d%d" % (name, lvl, i), 0.12, 0.3,
                                            (px, py, z + 0.15), g, segments=8))
                else:
                    parts.append(c.box("Box%s%d%d" % (name, lvl, i), (0.3, 0.3, 0.42),
                                       (px, py, z + 0.21), g))
        parts.append(c.box("ShelfTop" + name, (sx, sy, 0.05), (x, y, 1.78), shelf))
    c.group("Supermarket", parts)
    c.export("places/Supermarket.glb")


def Stall():
    """A market stall over the town's counter (4 x 1 x 1.2) with posts, a striped awning and
    crates; the awning colour is the stall's (each a material named Awning)."""
    wood = M("Wood", "#B07A4A")
    dark = M("Posts", "#6B4A2F")
    awning = M("Awning", "#E8453C")
    white = M("AwningStripe", "#FFFFFF")
    crate = M("Crate", "#D9B48C")
    parts = [c.box("Counter", (4, 1.2, 1), (0, 0, 0.5), wood, bevel=0.03),
             c.box("CounterTop", (4.1, 1.3, 0.06), (0, 0, 1.03), dark)]
    for i, (x, y) in enumerate(((-2, -0.6), (2, -0.6), (-2, 1.4), (2, 1.4))):
        parts.append(c.box("Post%d" % i, (0.1, 0.1, 2.6), (x, y, 1.3), dark))
    for i in range(6):
        parts.append(c.box("Awning%d" % i, (4.4 / 6, 2.2, 0.08), (-2.2 + (i + 0.5) * 4.4 / 6, -0.3,
                                                                2.6), awning if i % 2 == 0 else white,
                           rot=(-8, 0, 0)))
    for i in range(3):
        parts.append(c.box("Crate%d" % i, (0.9, 0.6, 0.25), (-1.3 + i * 1.3, 0, 1.18), crate))
    c.group("Stall", parts)
    c.export("places/Stall.glb")


def Fountain():
    """The square's fountain over its cylinder (6 across, 1 high): basin, rim, column, bowls
    and water."""
    stone = M("Stone", "#9FB8C8")
    rim = M("Rim", "#D8DCE4")
    water = M("Water", "#5FB0E0", roughness=0.05, alpha=0.8)
    parts = [c.cylinder("Basin", 3, 0.8, (0, 0, 0.4), stone, segments=24),
             c.cylinder("Rim", 3.1, 0.2, (0, 0, 0.9), rim, segments=24, radius2=3.1),
             c.cylinder("Pool", 2.8, 0.05, (0, 0, 0.85), water, segments=24),
             c.cylinder("Column", 0.3, 2.2, (0, 0, 1.6), stone, segments=10),
             c.cylinder("Bowl", 1.2, 0.3, (0, 0, 2.2), rim, segments=16, radius2=0.5),
             c.cylinder("BowlWater", 1.1, 0.05, (0, 0, 2.36), water, segments=16),
             c.cylinder("Top", 0.45, 0.5, (0, 0, 2.8), rim, segments=10, radius2=0.15),
             c.cone("Jet", 0.3, 0.7, (0, 0, 3.3), water, segments=8)]
    for i in range(8):
        a = i * math.pi / 4
        parts.append(c.cylinder("Spray%d" % i, 0.05, 1.0, (math.cos(a) * 0.8, math.sin(a) * 0.8,
                                                           1.7), water, segments=4,
                                rot=(math.degrees(math.sin(a)) * 0.5,
                                     -math.degrees(math.cos(a)) * 0.5, 0)))
    c.group("Fountain", parts)
    c.export("places/Fountain.glb")


def Venue():
    # The town's block is 14 east-west by 12; the venue faces west (East Avenue), so its own
    # width and depth are those turned a quarter round.
    w, h, d = 12, 8, 14
    wall = M("Walls", "#CDB8FF")
    roof = M("Roof", "#5B3F8C")
    gold = M("Gold", "#FFD45A", metallic=0.6, roughness=0.3)
    glass = M("Window", "#FFE7A8", emission="#FFD27A")  # lit from inside for the evening party
    bulbs = [M("Bulb%d" % i, col, emission=col) for i, col in enumerate(
        ("#FF7FB0", "#FFD45A", "#7FD0FF", "#9CFF8A"))]
    parts = [c.box("Block", (w, d, h), (0, 0, h / 2), wall),
             c.box("Roof", (w + 0.4, d + 0.4, 0.4), (0, 0, h + 0.2), roof),
             c.box("Entrance", (4, 0.2, 3.2), (0, -d / 2 - 0.05, 1.6), roof),
             c.box("Canopy", (5, 1.8, 0.2), (0, -d / 2 - 0.9, 3.4), gold)]
    for i in range(4):
        x = -5.5 + i * (11 / 3)
        if abs(x) > 2:
            parts.append(c.box("Window%d" % i, (1.6, 0.1, 2.2), (x, -d / 2 - 0.03, 2.4), glass))
    # A string of coloured lights along the front, and a star on the roof.
    for i in range(15):
        x = -w / 2 + 0.5 + i * (w - 1) / 14
        sag = 0.5 * math.sin(math.pi * i / 14)
        parts.append(c.sphere("Light%d" % i, 0.12, (x, -d / 2 - 0.2, h - 1.2 - sag),
                              bulbs[i % 4], segments=6, rings=4))
    parts += [c.cone("StarA", 1.0, 0.3, (0, -d / 2 + 0.5, h + 1.4), gold, rot=(90, 0, 0),
                     segments=5),
              c.cone("StarB", 1.0, 0.3, (0, -d / 2 + 0.5, h + 1.4), gold, rot=(-90, 36, 0),
                     segments=5)]
    c.group("Venue", parts)
    c.export("places/Venue.glb")


def MusicSchool():
    w, h, d = 10, 6, 8
    wall = M("Walls", "#FFE9F5")
    roof = M("Roof", "#2A1F4A")
    column = M("Column", "#FFFFFF")
    note = M("Note", "#2A1F4A")
    glass = M("Window", "#8FC3E0", roughness=0.1)
    parts = [c.box("Block", (w, d, h), (0, 0, h / 2), wall),
             c.box("Roof", (w + 0.6, d + 0.6, 0.4), (0, 0, h + 0.2), roof),
             c.box("Pediment", (w * 0.6, 1.2, 0.8), (0, -d / 2 - 0.6, h - 0.2), column),
             c.box("Steps", (4, 1.2, 0.3), (0, -d / 2 - 0.6, 0.15), column)]
    for i, x in enumerate((-2.4, -0.8, 0.8, 2.4)):
        parts.append(c.cylinder("Column%d" % i, 0.25, h - 0.6, (x, -d / 2 - 0.9, (h - 0.6) / 2),
                                column, segments=10))
    parts += windows("M", w, d, h, 2, 4, glass, column, skip_door=True)
    # A quaver on the pediment: two heads, two stems and a beam.
    parts += [c.sphere("NoteHeadL", 0.18, (-0.35, -d / 2 - 1.25, h - 0.4), note,
                       scale=(1.3, 0.4, 1)),
              c.sphere("NoteHeadR", 0.18, (0.35, -d / 2 - 1.25, h - 0.3), note,
                       scale=(1.3, 0.4, 1)),
              c.box("NoteStemL", (0.05, 0.05, 0.55), (-0.15, -d / 2 - 1.25, h - 0.1), note),
              c.box("NoteStemR", (0.05, 0.05, 0.55), (0.55, -d / 2 - 1.25, h), note),
              c.box("NoteBeam", (0.75, 0.05, 0.1), (0.2, -d / 2 - 1.25, h + 0.22), note,
                    rot=(0, -8, 0))]
    c.group("MusicSchool", parts)
    c.export("places/MusicSchool.glb")


def Park():
    """The park's lawn dress: the jogging loop's path (x from -10 to 10, z from -11 to 11 of
    the park), flower patches and a low fence; trees and benches are their own models."""
    path = M("JoggingPath", "#D9B48C", roughness=1.0)
    flower = [M("Flower%d" % i, col) for i, col in enumerate(("#F28DB2", "#FFD45A", "#FFFFFF"))]
    fence = M("Fence", "#FFFFFF")
    parts = []
    # The loop: four straight bands with rounded corners.
    for name, at, size in (("PathW", (-10, 0), (1.8, 20)), ("PathE", (10, 0), (1.8, 20)),
                           ("PathN", (0, -11), (20, 1.8)), ("PathS", (0, 11), (20, 1.8))):
        parts.append(c.box(name, (size[0], size[1], 0.02), (at[0], at[1], 0.02), path))
    for i, (x, y) in enumerate(((-10, -11), (10, -11), (-10, 11), (10, 11))):
        parts.append(c.cylinder("Corner%d" % i, 0.9, 0.02, (x, y, 0.02), path, segments=12))
    for i in range(12):
        a = i * math.pi / 6
        parts.append(c.sphere("Patch%d" % i, 0.35, (math.cos(a) * 4, math.sin(a) * 4, 0.15),
                              flower[i % 3], scale=(1, 1, 0.5), segments=6, rings=4))
    for side in (-1, 1):  # a low fence along the park's west and east edges
        for i in range(15):
            parts.append(c.box("Picket%d%d" % (side, i), (0.08, 0.08, 0.6),
                               (side * 14.8, -14 + i * 2, 0.3), fence))
        parts.append(c.box("Rail%d" % side, (0.06, 28, 0.08), (side * 14.8, 0, 0.45), fence))
    c.group("Park", parts)
    c.export("places/Park.glb")


def Beach():
    """The beach's dress (40 x 8): umbrellas, towels, a lifebuoy stand and the lake's jetty."""
    parts = []
    cols = ("#E8453C", "#6C8EF2", "#FFD45A", "#2E9E6A")
    for i, x in enumerate((-14, -6, 4, 13)):
        umb = M("Umbrella%d" % i, cols[i])
        parts += [c.cylinder("Pole%d" % i, 0.04, 2.3, (x, 1, 1.15), M("Pole", "#FFFFFF"),
                             segments=6),
                  c.cone("Umbrella%d" % i, 1.3, 0.5, (x, 1, 2.4), umb, segments=8),
                  c.box("Towel%d" % i, (0.9, 1.8, 0.02), (x + 1.2, 0.8, 0.02),
                        M("Towel%d" % i, cols[(i + 1) % 4]))]
    wood = M("Jetty", "#A0703E")
    for i in range(8):
        parts.append(c.box("Plank%d" % i, (2.4, 0.5, 0.08), (0, -4.5 - i * 0.55, 0.3), wood))
    parts += [c.box("BuoyPost", (0.12, 0.12, 1.6), (17, 1, 0.8), M("Post", "#FFFFFF")),
              c.cylinder("Buoy", 0.35, 0.12, (17, 0.92, 1.3), M("Buoy", "#E8453C"), rot=(90, 0, 0),
                         segments=12, radius2=0.35)]
    c.group("Beach", parts)
    c.export("places/Beach.glb")


def Hills():
    """Distant hills and a skyline ringing the town, so the world does not end at a green edge:
    low rounded hills at about 260 m, and the blocks of a far town behind the east end."""
    greens = [M("Hill%d" % i, col, roughness=1.0) for i, col in enumerate(
        ("#7FB069", "#6A9E5B", "#8DBF7A"))]
    # Fields from under the town's ground (400 m square) out to the hills' feet, a little below
    # it, so no sky shows between the ground's edge and the hills.
    parts = [c.cylinder("Fields", 330, 0.2, (0, 0, -0.4), M("Fields", "#86B865", roughness=1.0),
                        segments=48)]
    for i in range(24):
        a = i * 2 * math.pi / 24
        r = 260 + 25 * math.sin(i * 1.7)
        parts.append(c.sphere("Hill%d" % i, 60 + 20 * math.sin(i * 2.3),
                              (math.cos(a) * r, math.sin(a) * r, -20), greens[i % 3],
                              scale=(1.6, 1.0, 0.55), segments=10, rings=5))
    towers = [M("Tower%d" % i, col) for i, col in enumerate(("#B8C4D6", "#9AA8BE", "#CFD6E2"))]
    for i in range(12):
        x = 200 + (i % 4) * 14
        y = -60 + i * 12
        parts.append(c.box("Tower%d" % i, (10, 10, 20 + (i * 7) % 30), (x, y, (20 + (i * 7) % 30)
                                                                        / 2), towers[i % 3]))
    c.group("Hills", parts)
    c.export("places/Hills.glb")


c.run([Home, Garden, LivingRoom, Garage, Office, CarPark, PetrolStation, PetrolKiosk, Bakery,
       Cafe, CafeTerrace, Supermarket, Stall, Fountain, Venue, MusicSchool, Park, Beach, Hills])
