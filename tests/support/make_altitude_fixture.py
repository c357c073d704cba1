#!/usr/bin/python3
"""Writes tests/altitude_fixture.tsv: random observations from 1990 to 2050, at sites from
-70 to +70 degrees of latitude, of stars anywhere on the sky, with the geometric altitude
that astropy's AltAz frame gives each (pressure 0: no refraction).

Run offline with Debian's python3-astropy: /usr/bin/python3 tests/support/make_altitude_fixture.py
Each row holds two altitudes: `altitude` with UT1 as astropy's bundled IERS tables give it (and
UT1 = UTC past their end), and `altitude_ut1_utc` with UT1 taken as UTC, as the program takes
it, which sets apart the error of that choice (at most 0.9 s of the Earth's turn) from the
rest of the computation.
"""

import math
import random
import sys
import warnings

import numpy as np
from astropy import units as u
from astropy.coordinates import AltAz, EarthLocation, SkyCoord
from astropy.time import Time, TimeDelta
from astropy.utils import iers

iers.conf.auto_download = False
iers.conf.auto_max_age = None
# Past the tables' end, UT1 - UTC and the polar motion are taken as 0, with a warning.
iers.conf.iers_degraded_accuracy = "warn"

CASES = 10000
FIRST_JD = 2447892.5  # 1990-01-01 0h UTC
END_JD = 2469807.5  # 2050-01-01 0h UTC


def main(path):
    rng = random.Random(20270102)
    rows = []
    for _ in range(CASES):
        jd = rng.uniform(FIRST_JD, END_JD)
        day = math.floor(jd)
        fraction = round(jd - day, 10)
        if fraction >= 1:
            day, fraction = day + 1, 0.0
        lat = round(rng.uniform(-70, 70), 6)
        lon = round(rng.uniform(-180, 180), 6)
        height = round(rng.uniform(0, 4000), 1)
        ra = round(rng.uniform(0, 360), 7)
        dec = round(math.degrees(math.asin(rng.uniform(-1, 1))), 7)
        rows.append((day, fraction, lat, lon, height, ra, dec))
    day, fraction, lat, lon, height, ra, dec = (np.array(c) for c in zip(*rows))
    site = EarthLocation.from_geodetic(lon * u.deg, lat * u.deg, height * u.m)
    star = SkyCoord(ra=ra * u.deg, dec=dec * u.deg, frame="icrs")
    altitudes = []
    # The fraction counts the seconds from midnight UTC as 86400 to the day: on a day that
    # ends in a leap second astropy's JD in UTC would count 86401, a second apart by its end.
    midnight = np.floor(fraction - 0.5) + 0.5
    for ut1_is_utc in (False, True):
        with warnings.catch_warnings():
            # ERFA doubts the leap seconds past its table's end, which has none to add.
            warnings.simplefilter("ignore")
            t = Time(day, midnight, format="jd", scale="utc") + TimeDelta(
                (fraction - midnight) * 86400, format="sec")
            if ut1_is_utc:
                t.delta_ut1_utc = np.zeros(CASES)
            frame = AltAz(obstime=t, location=site, pressure=0 * u.hPa)
            altitudes.append(star.transform_to(frame).alt.deg)
    with open(path, "w") as out:
        out.write("# Written by tests/support/make_altitude_fixture.py with astropy %s: "
                  "geometric altitudes in degrees, from AltAz with pressure 0\n"
                  % __import__("astropy").__version__)
        out.write("# jd_day\tjd_fraction\tlatitude\tlongitude\theight\tra\tdec\t"
                  "altitude\taltitude_ut1_utc\n")
        for row, alt, alt0 in zip(rows, *altitudes):
            out.write("%d\t%r\t%r\t%r\t%r\t%r\t%r\t%.9f\t%.9f\n" % (*row, alt, alt0))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/altitude_fixture.tsv")
