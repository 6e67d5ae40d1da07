import { afterEach, describe, expect, it } from 'vitest';
import { getLocale, t, tKernel, useLocaleForTests } from '../../src/i18n/i18n';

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

describe('kernel texts', () => {
  it('shows a kernel prompt by its body and options, keeping the typed keys and values', () => {
    useLocaleForTests('en');
    expect(tKernel('指定半径或键入数值 [直径(D)]')).toBe('Specify radius or type a value [Diameter(D)]');
    expect(tKernel('三点(3P)')).toBe('3 points(3P)');
    expect(tKernel('JOIN: 无效输入')).toBe('JOIN: Invalid input');
    expect(tKernel('选择对象: ')).toBe('Select objects: ');
    expect(tKernel('未登记的文字 = 12.5')).toBe('未登记的文字 = 12.5');
    useLocaleForTests('zh-CN');
    expect(tKernel('指定半径或键入数值 [直径(D)]')).toBe('指定半径或键入数值 [直径(D)]');
  });
});

describe('kernel prompts of editing commands', () => {
  it('keep the command name and translate the prompt after it', () => {
    useLocaleForTests('en');
    expect(tKernel('MOVE: 指定基点: ')).toBe('MOVE: Specify base point: ');
    expect(tKernel('MIRROR: 指定镜像轴第一点: ')).toBe('MIRROR: Specify first point of mirror line: ');
    expect(tKernel('EXPLODE: 无可分解对象')).toBe('EXPLODE: Nothing to explode');
    useLocaleForTests('zh-CN');
  });
});
