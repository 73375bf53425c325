// One of the user's own models as the gateway lists it. The API key is write-only: the list
// never carries it and the edit form starts without it.
export interface UserModel {
  id: string;
  provider: string;
  modelId: string;
  modelName: string;
  baseUrl?: string;
  isPrimary?: boolean;
  isActive?: boolean;
  maxTokens?: number;
  score?: number;
  [field: string]: unknown;
}
