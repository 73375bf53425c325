/** The 88 simulated price series of the given seed (the default seed when omitted). */
export function generateSeries(seed?: number): {
  code: string;
  name: string;
  data: [string, number, number, number, number, number][];
}[];
/** The series as a JavaScript module exporting PRICE_SERIES. */
export function moduleText(list: ReturnType<typeof generateSeries>): string;
export const SEED: number;
