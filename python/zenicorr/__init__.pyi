# The types of zenicorr's functions, for checkers and editors.
from os import PathLike
from typing import Any, Literal, Mapping, NamedTuple, Optional, Tuple, Union, overload

import numpy as np
import numpy.typing as npt
import pandas as pd

_Number = Union[int, float, np.integer[Any], np.floating[Any]]
_Numbers = Union[_Number, npt.ArrayLike]
_Array = npt.NDArray[np.float64]
# Columns by the names a file's header gives them: angles or air masses, or times (a float64
# jd or mjd, with ra and dec columns of numbers or texts, or stars=) and a site.
_Data = Union[Mapping[str, Any], pd.DataFrame]
# A DataFrame, or a dict of numpy arrays where pandas is not installed.
_Table = Union[pd.DataFrame, dict[str, _Array]]
# A site: "LAT,LON[,HEIGHT]", or (latitude, longitude[, height]); degrees, east positive, metres.
_Site = Union[str, Tuple[float, float], Tuple[float, float, float]]

AIRMASS_MODELS: Tuple[str, ...]
TABLE_COLUMNS: Tuple[str, ...]

class Reduction(NamedTuple):
    sec1: Any
    sec2: Any
    bc: Any
    m0: Any
    m_bol: Any

class InputError(ValueError):
    why: str
    file: Optional[str]
    line: Optional[int]
    row: Any
    def __init__(self, why: str, file: Optional[str] = ..., line: Optional[int] = ...,
                 row: Any = ...) -> None: ...

class InputWarning(UserWarning):
    why: str
    file: Optional[str]
    line: Optional[int]
    row: Any
    def __init__(self, why: str, file: Optional[str] = ..., line: Optional[int] = ...,
                 row: Any = ...) -> None: ...

class SkyWarning(UserWarning):
    why: str
    row: Any
    file: Optional[str]
    line: Optional[int]
    def __init__(self, why: str, row: Any = ..., file: Optional[str] = ...,
                 line: Optional[int] = ...) -> None: ...

def reduce(alpha1: _Numbers, alpha2: _Numbers, m1: _Numbers, m2: _Numbers, *,
           altitude: bool = ...) -> Reduction: ...
@overload
def airmass(z: _Number, model: str = ...) -> float: ...
@overload
def airmass(z: npt.ArrayLike, model: str = ...) -> Union[float, _Array]: ...
def table(data: Union[_Data, str, bytes, PathLike[str]], *, altitude: bool = ...,
          strict: bool = ..., columns: Optional[Mapping[str, Union[str, int]]] = ...,
          separator: Optional[str] = ...) -> _Table: ...
@overload
def fit(data: Union[_Data, str, bytes, PathLike[str]], *, common: bool = ...,
        airmass: str = ..., altitude: bool = ..., clip: Optional[float] = ...,
        absolute_errors: bool = ..., residuals: Literal[False] = ...,
        columns: Optional[Mapping[str, Union[str, int]]] = ..., strict: bool = ...,
        standard_names: bool = ..., unweighted: bool = ..., site: Optional[_Site] = ...,
        stars: Union[None, str, PathLike[str]] = ...,
        ra_unit: Optional[Literal["h", "hours", "deg", "degrees"]] = ...) -> _Table: ...
@overload
def fit(data: Union[_Data, str, bytes, PathLike[str]], *, common: bool = ...,
        airmass: str = ..., altitude: bool = ..., clip: Optional[float] = ...,
        absolute_errors: bool = ..., residuals: Literal[True],
        columns: Optional[Mapping[str, Union[str, int]]] = ...,
        strict: bool = ..., standard_names: bool = ..., unweighted: bool = ...,
        site: Optional[_Site] = ..., stars: Union[None, str, PathLike[str]] = ...,
        ra_unit: Optional[Literal["h", "hours", "deg", "degrees"]] = ...
        ) -> Tuple[_Table, _Table]: ...
def read(path_or_text: Union[str, bytes, PathLike[str]], *, altitude: bool = ...,
         strict: bool = ..., columns: Optional[Mapping[str, Union[str, int]]] = ...,
         separator: Optional[str] = ..., site: Optional[_Site] = ...,
         stars: Union[None, str, PathLike[str]] = ...,
         ra_unit: Optional[Literal["h", "hours", "deg", "degrees"]] = ...) -> _Table: ...
