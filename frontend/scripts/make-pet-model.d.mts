/** The pet model as binary glTF bytes, the same on every run. */
export function buildPetModel(): Buffer;
/** Where the committed model lives. */
export const PET_MODEL_PATH: string;
