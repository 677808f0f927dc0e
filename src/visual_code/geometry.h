#pragma once
// Fits that map code-plane points into a picture: affine from three points, perspective from four.

#include <array>
#include <optional>

#include "visual_code/point.h"

namespace zelvio {

// (x, y) -> (a x + b y + c, d x + e y + f)
struct AffineFit {
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;

    Point map(Point p) const { return {a * p.x + b * p.y + c, d * p.x + e * p.y + f}; }
};

// h0..h7 of a homography whose ninth entry is 1.
using Homography = std::array<double, 8>;

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Matrix8 = std::array<std::array<double, 8>, 8>;

// Cofactor expansion along the first row.
double det3(const Matrix3& m);
// Cramer's rule with the matrix's determinant `det` already known to be usable.
std::array<double, 3> solve3(const Matrix3& m, const std::array<double, 3>& rhs, double det);
std::optional<AffineFit> solveAffine(const std::array<Point, 3>& code, const std::array<Point, 3>& image);

// Gauss–Jordan elimination with partial pivoting; nothing when a pivot is below 1e-12.
std::optional<std::array<double, 8>> solveLinear(Matrix8 m, std::array<double, 8> rhs);
std::optional<Homography> solveHomography(const std::array<Point, 4>& code, const std::array<Point, 4>& image);
// (0, 0) where the point maps to infinity.
Point mapHomography(const Homography& h, Point p);

}  // namespace zelvio
