// The spreadsheet preview's worker: one per preview, ended by the page once it has answered.
import { answerRequests } from '../workerSide';
import type { BookRequest } from './book';
import { readBook, readOneSheet } from './readBook';

answerRequests((bytes, options) => {
  const { sheet } = (options ?? {}) as BookRequest;
  const data = new Uint8Array(bytes);
  return typeof sheet === 'number' ? readOneSheet(data, sheet) : readBook(data);
});
