# The arithmetic floor of the lens calculation: the front and back sags at 360 angles, for
# as many passes as each eye's calculation took. One eye per line, in 1/100 units at index
# 1.498: front, sphere, cylinder, axis, diameter, passes. Prints the sum of the sags.
function sag(c, d,   r, q) {
  if (c == 0) return 0
  r = 498 / (c / 100)
  q = r * r - (d / 100) ^ 2 / 4
  q = q < 0 ? 0 : sqrt(q)
  return c > 0 ? r - q : r + q
}
{
  for (p = 1; p <= $6; p++)
    for (a = 1; a <= 360; a++) {
      s = sin((a - $4) * 3.14159265358979 / 180)
      pw = $2 + $3 * s * s
      t += sag($1, $5) + sag(pw - $1, $5)
    }
}
END { printf "%.0f\n", t }
