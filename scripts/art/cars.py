"""The vehicle shop's four cars: Hatchback, Sedan, Pickup and Sports.

Each model (assets/models/cars/NAME.glb) has under its root node Car the nodes the car prefab
uses: Body (paint and
trim), Glass, Lights (head and tail lamps), Seat (where the driver sits) and Wheels with the four
wheel nodes FrontLeft, FrontRight, RearLeft and RearRight, each pivoting at its wheel's centre
so the vehicle controller can spin it about the axle and turn the front pair with the steering.
The wheel centres match the car's VehicleController layout (wheel base, track, radius).
Run by ./scripts/make_art.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as c  # noqa: E402

# Blender axes: the car faces -Y, so the front axle is at y = -wheelBase / 2.
CARS = {
    # name: paint, wheel base, track, wheel radius, length, height of the body's top,
    "Hatchback": dict(paint="#F28DB2", base=2.6, track=1.6, radius=0.35, length=3.9),
    "Sedan": dict(paint="#6C8EF2", base=2.8, track=1.6, radius=0.35, length=4.6),
    "Pickup": dict(paint="#E0A458", base=2.6, track=1.6, radius=0.42, length=4.8),
    "Sports": dict(paint="#E8453C", base=2.6, track=1.6, radius=0.35, length=4.3),
}


def materials(paint):
    return dict(
        paint=c.material("Paint", paint, roughness=0.35, metallic=0.2),
        trim=c.material("Trim", "#2E2E36", roughness=0.8),
        chrome=c.material("Chrome", "#D8DCE4", roughness=0.2, metallic=0.9),
        glass=c.material("Glass", "#9CCBE8", roughness=0.05, alpha=0.55),
        head=c.material("HeadLight", "#FFF6D0", roughness=0.2, emission="#FFF2B0"),
        tail=c.material("TailLight", "#E0202A", roughness=0.3, emission="#B01018"),
        tyre=c.material("Tyre", "#222227", roughness=0.9),
        hub=c.material("Hub", "#C9CCD6", roughness=0.3, metallic=0.7),
        seat=c.material("SeatCloth", "#5A4A5E", roughness=0.9),
    )


def wheel(name, at, radius, m, parent):
    # Axle along X: the cylinder's Z axis turned onto X.
    tyre = c.cylinder(name + "Tyre", radius, 0.26, at, m["tyre"], rot=(0, 90, 0), segments=16)
    hub = c.cylinder(name + "Hub", radius * 0.55, 0.28, at, m["hub"], rot=(0, 90, 0),
                     segments=8)
    # Five spokes on the hub's outer face so the spin shows.
    side = 1 if at[0] > 0 else -1
    spokes = []
    for i in range(5):
        import math
        a = i * 2 * math.pi / 5
        spokes.append(c.box(name + "Spoke%d" % i, (0.02, radius * 0.9, 0.07),
                            (at[0] + side * 0.145, at[1] + math.sin(a) * radius * 0.3,
                             at[2] + math.cos(a) * radius * 0.3), m["trim"],
                            rot=(math.degrees(-a), 0, 0)))
    return c.group(name, [tyre, hub] + spokes, at=at, parent=parent)


def body_parts(name, car, m):
    L, r = car["length"], car["radius"]
    parts, glass, lights = [], [], []
    floor = r * 0.9  # the underside of the body
    if name == "Hatchback":
        parts += [c.box("Lower", (1.76, L, 0.62), (0, 0.05, floor + 0.31), m["paint"], bevel=0.08),
                  c.box("Cabin", (1.66, 2.3, 0.62), (0, 0.35, floor + 0.93), m["paint"], bevel=0.1)]
        glass += [c.box("Windscreen", (1.56, 0.08, 0.5), (0, -0.8, floor + 0.93), m["glass"],
                        rot=(-28, 0, 0)),
                  c.box("SideGlass", (1.7, 1.7, 0.42), (0, 0.45, floor + 0.98), m["glass"]),
                  c.box("RearGlass", (1.5, 0.06, 0.42), (0, 1.52, floor + 0.98), m["glass"],
                        rot=(12, 0, 0))]
        top = floor + 1.24
    elif name == "Sedan":
        parts += [c.box("Lower", (1.8, L, 0.6), (0, 0, floor + 0.3), m["paint"], bevel=0.08),
                  c.box("Cabin", (1.64, 2.2, 0.56), (0, 0.15, floor + 0.88), m["paint"], bevel=0.12)]
        glass += [c.box("Windscreen", (1.54, 0.08, 0.46), (0, -0.95, floor + 0.86), m["glass"],
                        rot=(-35, 0, 0)),
                  c.box("SideGlass", (1.68, 1.6, 0.38), (0, 0.15, floor + 0.92), m["glass"]),
                  c.box("RearGlass", (1.5, 0.08, 0.42), (0, 1.25, floor + 0.86), m["glass"],
                        rot=(35, 0, 0))]
        top = floor + 1.16
    elif name == "Pickup":
        parts += [c.box("Lower", (1.86, L, 0.7), (0, 0, floor + 0.35), m["paint"], bevel=0.06),
                  c.box("Cab", (1.76, 1.7, 0.7), (0, -0.55, floor + 1.05), m["paint"], bevel=0.08),
                  # The open bed: a floor and three low walls behind the cab.
                  c.box("BedLeft", (0.08, 1.9, 0.35), (0.89, 1.35, floor + 0.87), m["paint"]),
                  c.box("BedRight", (0.08, 1.9, 0.35), (-0.89, 1.35, floor + 0.87), m["paint"]),
                  c.box("Tailgate", (1.86, 0.08, 0.35), (0, 2.36, floor + 0.87), m["paint"]),
                  c.box("BedFloor", (1.7, 1.9, 0.04), (0, 1.35, floor + 0.72), m["trim"]),
                  c.box("RollBar", (1.7, 0.08, 0.08), (0, 0.35, floor + 1.42), m["chrome"])]
        glass += [c.box("Windscreen", (1.64, 0.08, 0.5), (0, -1.4, floor + 1.05), m["glass"],
                        rot=(-20, 0, 0)),
                  c.box("SideGlass", (1.78, 1.1, 0.42), (0, -0.45, floor + 1.12), m["glass"])]
        top = floor + 1.4
    else:  # Sports: low, a long bonnet, the cabin set back, a spoiler
        parts += [c.box("Lower", (1.9, L, 0.46), (0, 0, floor + 0.23), m["paint"], bevel=0.1),
                  c.box("Bonnet", (1.7, 1.5, 0.12), (0, -1.2, floor + 0.5), m["paint"],
                        rot=(-4, 0, 0)),
                  c.box("Cabin", (1.5, 1.6, 0.4), (0, 0.3, floor + 0.66), m["paint"], bevel=0.12),
                  c.box("Spoiler", (1.7, 0.3, 0.05), (0, 2.0, floor + 0.78), m["trim"]),
                  c.box("SpoilerLegL", (0.06, 0.1, 0.3), (0.6, 2.0, floor + 0.6), m["trim"]),
                  c.box("SpoilerLegR", (0.06, 0.1, 0.3), (-0.6, 2.0, floor + 0.6), m["trim"]),
                  c.box("Stripe", (0.3, L * 0.9, 0.02), (0, 0, floor + 0.47), m["chrome"])]
        glass += [c.box("Windscreen", (1.42, 0.08, 0.4), (0, -0.55, floor + 0.68), m["glass"],
                        rot=(-55, 0, 0)),
                  c.box("SideGlass", (1.52, 1.1, 0.28), (0, 0.4, floor + 0.7), m["glass"])]
        top = floor + 0.86
    # Bumpers, wheel arches' trim, mirrors and plates on every car.
    parts += [c.box("FrontBumper", (1.84, 0.14, 0.18), (0, -L / 2, floor + 0.12), m["trim"]),
              c.box("RearBumper", (1.84, 0.14, 0.18), (0, L / 2, floor + 0.12), m["trim"]),
              c.box("MirrorL", (0.18, 0.08, 0.1), (0.95, -0.6, floor + 0.7), m["paint"]),
              c.box("MirrorR", (0.18, 0.08, 0.1), (-0.95, -0.6, floor + 0.7), m["paint"]),
              c.box("PlateFront", (0.5, 0.02, 0.12), (0, -L / 2 - 0.08, floor + 0.22), m["chrome"]),
              c.box("PlateRear", (0.5, 0.02, 0.12), (0, L / 2 + 0.08, floor + 0.26), m["chrome"])]
    lights += [c.box("HeadL", (0.34, 0.05, 0.14), (0.62, -L / 2 - 0.01, floor + 0.42), m["head"]),
               c.box("HeadR", (0.34, 0.05, 0.14), (-0.62, -L / 2 - 0.01, floor + 0.42), m["head"]),
               c.box("TailL", (0.3, 0.05, 0.12), (0.65, L / 2 + 0.01, floor + 0.42), m["tail"]),
               c.box("TailR", (0.3, 0.05, 0.12), (-0.65, L / 2 + 0.01, floor + 0.42), m["tail"])]
    return parts, glass, lights, top


def build(name):
    car = CARS[name]
    m = materials(car["paint"])
    root = c.empty("Car")  # one root name for all four: the car prefab reaches ./Model/Car/...
    parts, glass, lights, top = body_parts(name, car, m)
    # The driver's seat, on the left of the car (glTF +X), behind the windscreen, is part of the
    # body's mesh; the empty node Seat marks her hip point.
    parts += [c.box("Cushion", (0.5, 0.5, 0.12), (0.4, -0.1, car["radius"] * 0.9 + 0.45),
                    m["seat"]),
              c.box("Back", (0.5, 0.12, 0.6), (0.4, 0.2, car["radius"] * 0.9 + 0.75), m["seat"],
                    rot=(-10, 0, 0))]
    c.group("Body", parts, at=(0, 0, 0), parent=root)
    c.group("Glass", glass, at=(0, 0, 0), parent=root)
    c.group("Lights", lights, at=(0, 0, 0), parent=root)
    c.empty("Seat", at=(0.4, -0.1, car["radius"] * 0.9 + 0.52), parent=root)
    wheels = c.empty("Wheels", parent=root)
    b, t, r = car["base"], car["track"], car["radius"]
    for wname, x, y in (("FrontLeft", t / 2, -b / 2), ("FrontRight", -t / 2, -b / 2),
                        ("RearLeft", t / 2, b / 2), ("RearRight", -t / 2, b / 2)):
        wheel(wname, (x, y, r), r, m, wheels)
    c.export("cars/%s.glb" % name)


def Hatchback():
    build("Hatchback")


def Sedan():
    build("Sedan")


def Pickup():
    build("Pickup")


def Sports():
    build("Sports")


c.run([Hatchback, Sedan, Pickup, Sports])
