/*
 * Implements the D3DX-style matrix, plane and vector helpers declared alongside, using row-vector
 * conventions. Matrix builders fill a D3DXMATRIX through the 16-argument constructor, written row
 * by row. D3DXMatrixMultiply is the single product routine, and operator* delegates to it. The
 * vector transforms multiply a row vector by the matrix; TransformCoord builds on Transform and
 * adds the w divide. LookAt and Shadow are assembled from the normalise, cross, dot and plane
 * helpers. Degenerate input yields zeros instead of dividing: a zero-length vector, a zero plane
 * normal or a zero w.
 */
#include "platform/gfx/D3DXMath.h"

#include <cmath>

// Arguments come row by row, _rc meaning row r, column c, so the fourth row carries a translation.
D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                       float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44) {
    _11 = m11, _12 = m12, _13 = m13, _14 = m14;
    _21 = m21, _22 = m22, _23 = m23, _24 = m24;
    _31 = m31, _32 = m32, _33 = m33, _34 = m34;
    _41 = m41, _42 = m42, _43 = m43, _44 = m44;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, this, &other);
    return product;
}

// Exact float comparison: -0 equals 0, and any NaN entry makes a matrix unequal even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != other.m[r][c]) return false;
    return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Entry (r, c) is row r of m1 dotted with column c of m2. With row vectors p * (m1 * m2) = (p *
// m1) * m2, so m1 acts first.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
    D3DXMATRIX product;  // out may be m1 or m2
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            product.m[r][c] = m1->m[r][0] * m2->m[0][c] + m1->m[r][1] * m2->m[1][c] + m1->m[r][2] * m2->m[2][c] +
                              m1->m[r][3] * m2->m[3][c];
    *out = product;
    return out;
}

// The offset sits in row 4, so (x, y, z, 1) * M adds it: translation (1, 0, 0) takes (2, 3, 4) to
// (3, 3, 4).
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

// At angle pi/2, c = 0 and s = 1, so (0, 1, 0) maps to (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// At pi/2, (1, 0, 0) maps to (0, 0, -1).
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// At pi/2, (1, 0, 0) maps to (0, 1, 0).
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Worked case: fovy pi/2 gives yScale 1; with aspect 2, xScale is 0.5. With zn 1 and zf 3, _33 is
// 1.5 and _43 is -1.5, and _34 = 1 copies z into w. Depth z = 1 then gives 0 / 1 = 0, and z = 3
// gives 3 / 3 = 1.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
    float yScale = 1.0f / std::tan(fovy / 2.0f);
    float xScale = yScale / aspect;
    // _43 is -zn * zf / (zf - zn) as one quotient, not -zn times _33: the
    // two round differently.
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, zn * zf / (zn - zf), 0);
    return out;
}

// x in -w/2..w/2 maps to -1..1, and z' = (z - zn) / (zf - zn) with w left at 1. With zn 1 and zf
// 5, z = 1 gives 0 and z = 5 gives 1.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX(2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1.0f / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

// The camera axes go in the columns, so p * M yields p's coordinates along each axis, and the last
// row moves the eye to the origin. Example: eye (0, 0, -5), at the origin, up (0, 1, 0) gives the
// identity axes and a last row of (0, 0, 5, 1). An up vector parallel to the view direction, or
// eye equal to at, produces a zero axis.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    D3DXVECTOR3 zaxis = *at - *eye;
    D3DXVec3Normalize(&zaxis, &zaxis);
    D3DXVECTOR3 xaxis;
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    D3DXVECTOR3 yaxis;
    // Needs no normalising, because z and x are already perpendicular unit vectors.
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z, 0,
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye), -D3DXVec3Dot(&zaxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* out, const D3DXVECTOR4* light, const D3DXPLANE* plane) {
    // With the plane normalised and d = plane . light, a point p maps to
    // d * p - (plane . p) * light: points on the plane stay where they are
    // and every point moves along the light onto the plane.
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, plane);
    float d = D3DXPlaneDot(&p, light);
    const float pv[4] = {p.a, p.b, p.c, p.d};
    const float lv[4] = {light->x, light->y, light->z, light->w};
    // Fills M = d * I - plane^T * light. Example: plane y = 0 and light (0, 1, 0, 0) give d = 1,
    // and (2, 3, 4, 1) maps to (2, 0, 4, 1). A zero-normal plane makes the whole matrix zero.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out->m[r][c] = (r == c ? d : 0.0f) - pv[r] * lv[c];
    return out;
}

// d is chosen so the point satisfies the equation, and the normal is used unscaled. Example: point
// (0, 2, 0) with normal (0, 1, 0) gives (0, 1, 0, -2), the plane y = 2.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal) {
    *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal));
    return out;
}

// Dividing d as well keeps the same set of points. A zero normal yields the all-zero plane.
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* plane) {
    float length = std::sqrt(plane->a * plane->a + plane->b * plane->b + plane->c * plane->c);
    if (length != 0.0f) {
        *out = D3DXPLANE(plane->a / length, plane->b / length, plane->c / length, plane->d / length);
    } else {
        *out = D3DXPLANE(0, 0, 0, 0);
    }
    return out;
}

// With w = 1 and a normalised plane this is the signed distance from the plane; with w = 0 it is
// the normal dotted with a direction.
float D3DXPlaneDot(const D3DXPLANE* plane, const D3DXVECTOR4* v) {
    return plane->a * v->x + plane->b * v->y + plane->c * v->z + plane->d * v->w;
}

float D3DXVec3Dot(const D3DXVECTOR3* v1, const D3DXVECTOR3* v2) { return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z; }

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2) {
    *out = D3DXVECTOR3(v1->y * v2->z - v1->z * v2->y, v1->z * v2->x - v1->x * v2->z, v1->x * v2->y - v1->y * v2->x);
    return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3Dot(v, v)); }

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    float length = D3DXVec3Length(v);
    if (length != 0.0f) {
        *out = D3DXVECTOR3(v->x / length, v->y / length, v->z / length);
    } else {
        *out = D3DXVECTOR3(0, 0, 0);
    }
    return out;
}

// No divide by w; the projective w is returned as computed.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41,
                  v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43,
                  v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44);
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    // After a perspective matrix, w holds the view-space z. A zero w gives the zero vector instead
    // of dividing.
    if (r.w != 0.0f) {
        *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    } else {
        *out = D3DXVECTOR3(0, 0, 0);
    }
    return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    // Rows 1 to 3 only, so the translation in row 4 is ignored.
    D3DXVECTOR3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31, v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    *out = r;
    return out;
}
