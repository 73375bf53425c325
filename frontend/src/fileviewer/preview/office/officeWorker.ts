// The worker that reads legacy Word and PowerPoint files for their previews.
import { answerRequests } from '../workerSide';
import { docText } from './docText';
import { pptText } from './pptText';

answerRequests((bytes, options) =>
  options === 'ppt' ? pptText(new Uint8Array(bytes)) : docText(new Uint8Array(bytes)),
);
