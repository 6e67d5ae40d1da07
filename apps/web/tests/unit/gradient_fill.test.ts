// Gradient fills of hatches: where each kind puts its two colours over the hatch's box.
import { describe, expect, it } from 'vitest';
import { gradientPlan, gradientFillOf, mixColor, tintedColor, type GradientPlan } from '../../src/render/gradient';

const box = { minX: 0, minY: 0, maxX: 100, maxY: 50 };
const fillWith = (extra: Record<string, unknown>) =>
  gradientFillOf({ name: 'LINEAR', color1: '#ff0000', color2: '#ffff00', angleDeg: 0, shift: 0, ...extra })!;

/** The colour a plan gives at a CSS point: its stops interpolated along the line or radius. */
function colourAt(plan: GradientPlan, x: number, y: number): string {
  let t: number;
  if (plan.radial) {
    t = Math.hypot(x - plan.from.x, y - plan.from.y) / plan.radius;
  } else {
    const dx = plan.to.x - plan.from.x, dy = plan.to.y - plan.from.y;
    t = ((x - plan.from.x) * dx + (y - plan.from.y) * dy) / (dx * dx + dy * dy);
  }
  t = Math.min(1, Math.max(0, t));
  const stops = plan.stops;
  for (let i = 1; i < stops.length; i++) {
    const [o0, c0] = stops[i - 1]!, [o1, c1] = stops[i]!;
    if (t <= o1) return mixColor(c0, c1, o1 > o0 ? (t - o0) / (o1 - o0) : 0);
  }
  return stops[stops.length - 1]![1];
}

describe('gradient fills', () => {
  it.each([
    // kind, angle, [point, colour] pairs: the box's left edge, centre and right edge (and top for turned ones)
    ['LINEAR', 0, [[0, 25, '#ff0000'], [100, 25, '#ffff00']]],
    ['INVLINEAR', 0, [[0, 25, '#ffff00'], [100, 25, '#ff0000']]],
    ['LINEAR', 90, [[50, 50, '#ff0000'], [50, 0, '#ffff00']]],
    ['CYLINDER', 0, [[0, 25, '#ff0000'], [50, 25, '#ffff00'], [100, 25, '#ff0000']]],
    ['INVCYLINDER', 0, [[0, 25, '#ffff00'], [50, 25, '#ff0000'], [100, 25, '#ffff00']]],
    ['SPHERICAL', 0, [[50, 25, '#ffff00']]],
    ['INVSPHERICAL', 0, [[50, 25, '#ff0000']]],
    ['HEMISPHERICAL', 0, [[50, 50, '#ffff00']]],
    ['CURVED', 0, [[0, 25, '#ffff00'], [100, 25, '#ff0000']]],
    ['INVCURVED', 0, [[0, 25, '#ff0000'], [100, 25, '#ffff00']]],
  ] as const)('%s at %d degrees', (name, angleDeg, probes) => {
    const plan = gradientPlan(fillWith({ name, angleDeg }), box);
    for (const [x, y, want] of probes) {
      const got = colourAt(plan, x, y);
      const d = [1, 3, 5].map((i) => Math.abs(parseInt(got.slice(i, i + 2), 16) - parseInt(want.slice(i, i + 2), 16)));
      expect(Math.max(...d), `${got} at ${x},${y}`).toBeLessThan(8);
    }
  });

  it('moves a shifted gradient up and to the left', () => {
    const centred = gradientPlan(fillWith({ name: 'SPHERICAL' }), box);
    const shifted = gradientPlan(fillWith({ name: 'SPHERICAL', shift: 1 }), box);
    expect(centred.from).toEqual({ x: 50, y: 25 });
    expect(shifted.from.x).toBeLessThan(50);
    expect(shifted.from.y).toBeLessThan(25);
  });

  it('makes the second colour of a one-colour gradient from the tint', () => {
    expect(tintedColor('#4080c0', 0)).toBe('#000000');
    expect(tintedColor('#4080c0', 0.5)).toBe('#4080c0');
    expect(tintedColor('#4080c0', 1)).toBe('#ffffff');
    const plan = gradientPlan(fillWith({ oneColor: true, tint: 1, color2: '#00ff00' }), box);
    expect(plan.stops.map((s) => s[1])).toEqual(['#ff0000', '#ffffff']);
  });

  it('reads no gradient from an item without one', () => {
    expect(gradientFillOf(undefined)).toBeNull();
    expect(gradientFillOf({})?.name).toBe('LINEAR');
  });
});
