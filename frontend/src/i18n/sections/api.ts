import type { Section } from '../types';

export default {
  'zh-CN': {
    networkError: '网络请求失败，请检查网络连接',
    unauthorized: '未授权访问，或者授权失效，请重新登录',
    requestFailed: '请求失败',
    uploadFailed: '上传失败',
  },
  'en-US': {
    networkError: 'Network request failed, please check your connection',
    unauthorized: 'Unauthorized or session expired, please log in again',
    requestFailed: 'Request failed',
    uploadFailed: 'Upload failed',
  },
} satisfies Section;
