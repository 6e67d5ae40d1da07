import { afterEach, describe, expect, it } from 'vitest';
import { getLocale, t, useLocaleForTests } from '../../src/i18n/i18n';

afterEach(() => useLocaleForTests('zh-CN'));

describe('interface texts', () => {
  it('starts in Chinese and leaves texts unchanged there', () => {
    expect(getLocale()).toBe('zh-CN');
    expect(t('命令: ')).toBe('命令: ');
    expect(t`选择 ${3} 个对象`).toBe('选择 3 个对象');
  });

  it('looks each fixed piece up in English and inserts values untranslated', () => {
    useLocaleForTests('en');
    expect(t('命令: ')).toBe('Command: ');
    expect(t`选择 ${'图层'} 个对象`).toBe('Selected 图层 objects');
    expect(t('not in the dictionary')).toBe('not in the dictionary');
  });
});
