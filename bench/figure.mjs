// The figures of the page benchmarks in the form bench_runs.h prints: one
// readable line and one JSON line per figure, from the rounds of both sides.
const spread = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return [s[0], s[Math.floor(s.length / 2)], s[s.length - 1]];
};

export function figure(name, unit, better, ours, floor, floorName) {
  const [omin, omed, omax] = spread(ours);
  const [fmin, fmed, fmax] = spread(floor);
  const ratio = fmed ? omed / fmed : 0;
  console.log(
    `${name.padEnd(34)} ${omed.toPrecision(4).padStart(10)} ${unit.padEnd(8)} [${omin.toPrecision(4)} .. ${omax.toPrecision(4)}]  ` +
      `floor ${floorName.padEnd(38)} ${fmed.toPrecision(4).padStart(10)} [${fmin.toPrecision(4)} .. ${fmax.toPrecision(4)}]  ratio ${ratio.toFixed(3)}  (${ours.length} rounds)`,
  );
  console.log(
    JSON.stringify({ name, value: omed, unit, floor: fmed, floor_name: floorName, ratio, better, min: omin, median: omed, max: omax, floor_min: fmin, floor_median: fmed, floor_max: fmax, runs: ours.length }),
  );
}
